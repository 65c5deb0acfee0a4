#pragma once
#include <functional>

// How far a copy into a project's Upload folder has gone, in percent (0 to 100); called on the
// user-interface thread, only when the figure changes.
using UploadProgress = std::function<void(int percent)>;
