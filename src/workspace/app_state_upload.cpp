// Pasted images and dropped files copied into the active project's Upload folder.
#include "workspace/app_state.h"

bool AppState::tryPasteImage()
{
    // Image upload is not part of this build yet: a paste is always plain text.
    return false;
}
