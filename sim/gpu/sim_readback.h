// What the sim's OpenVR client library calls before it hands a buffer to vrsim: the drawn pixels
// of a target copied into the memfd that stands in for its DMA-buf.
#pragma once

// Copies the current pixels of the live DmaTarget whose `fd` is `dmabufFd` from its framebuffer
// into its buffer: row 0 of the buffer is framebuffer row 0, RGBA bytes, stride = width * 4. False,
// printing nothing, when no live target has that descriptor. Call it on the thread that owns the GL
// context; the GL bindings it touches are restored.
extern "C" bool tzoSimReadBack(int dmabufFd);
