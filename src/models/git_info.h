#pragma once
#include <QString>

// A folder's Git state as the sidebar shows it.
struct GitInfo {
    QString branch;
    bool dirty = false;

    friend bool operator==(const GitInfo &, const GitInfo &) = default;
};
