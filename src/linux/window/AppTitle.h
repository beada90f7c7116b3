#pragma once
#include <string>

namespace varnok::qt {

// The application's title, made from the program file's name: the folder is
// dropped, the name is cut at its first full stop, and every letter after the
// first is put in lower case ("/usr/bin/VarnokLoader" -> "Varnokloader").
// It titles the file error box and names the application. UTF-8 in and out.
std::string ApplicationTitle(const std::string& programPath);

}  // namespace varnok::qt
