// UTF-8, the program's form of every path and text, to and from the UTF-16 of Windows' wide
// calls, for the Win32 layer and the Windows parts of the tools.
#pragma once
#include <string>

namespace platform {

// Both give an empty string for an empty input and for one that does not convert (a broken
// UTF-8 or UTF-16 sequence), which no call takes for the name that was meant.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text, size_t length);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace platform
