// Where a download is saved: a harmless file name taken from what the server or the page
// suggested, made unique inside the download folder so that no existing file is replaced.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace webshell {

// The longest name a download is saved under. A file name holds 255 bytes, and while the
// transfer runs the engine writes to the name with its own suffix (".wkdownload") added, so
// room is left for that suffix.
inline constexpr std::size_t kDownloadNameLimit = 255 - 16;

// The last path component of `suggested`, without control characters or direction marks,
// leading dots and blanks dropped, cut to kDownloadNameLimit bytes (keeping the extension); "download"
// when nothing is left.
std::string sanitise_download_name(std::string_view suggested);

// `name`, or "stem (1).ext", "stem (2).ext", ... : the first candidate for which `taken`
// is false. Compound extensions such as ".tar.gz" stay together.
std::string unclaimed_download_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The user's download folder: the XDG download directory, else ~/Downloads.
std::string download_directory();

}  // namespace webshell
