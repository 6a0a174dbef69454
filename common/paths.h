// Path helpers for the daemon's files: directory part and directory creation.
#pragma once

#include <string>

// Everything before the last "/"; "." without a "/"; "/" when the only "/" is the first byte.
std::string dirname(const std::string& path);

// Creates every directory along path (mode 0755), ignoring errors: existing ones are the norm.
void mkdirs(const std::string& path);
