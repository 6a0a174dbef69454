# Run by cpack once it has written the packages (CPACK_POST_BUILD_SCRIPTS): repack.sh rewrites each,
# the debug symbols' package beside them included.
set(tzo_packages ${CPACK_PACKAGE_FILES})
foreach(file ${CPACK_PACKAGE_FILES})
  get_filename_component(dir ${file} DIRECTORY)
  file(GLOB ddebs ${dir}/*.ddeb)
  list(APPEND tzo_packages ${ddebs})
endforeach()
list(REMOVE_DUPLICATES tzo_packages)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TZO_SYNOPSES=${CPACK_TZO_SYNOPSES}" sh ${CPACK_TZO_SOURCE_DIR}/packaging/debian/repack.sh ${CPACK_TZO_SOURCE_DIR}
                        ${CPACK_TZO_OBJCOPY} ${tzo_packages}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "repacking ${tzo_packages} failed")
endif()
