#pragma once

#include "models/vocabulary.h"

#include <QUrl>

// The user's choices for one download, copied into every job made from them.
struct DownloadOptions {
    DownloadKind kind = DownloadKind::video;
    VideoQuality quality = VideoQuality::p1080;
    AudioFormat audioFormat = AudioFormat::original;
    AudioQuality audioQuality = AudioQuality::kbps320;
    QUrl outputFolder;
    bool embedMetadata = true;
    bool embedThumbnail = true;
    bool downloadSubtitles = false;
    BrowserCookies browserCookies = BrowserCookies::none;
    bool removeSponsors = false;

    bool operator==(const DownloadOptions &) const = default;
};
