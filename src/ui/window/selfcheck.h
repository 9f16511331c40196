#pragma once

class DownloadManager;
class QWidget;

// With PELORIN_EXIT_AFTER_FIRST_FRAME=1 in the environment, the program reports on standard
// error what it found once `window` has drawn its first frame, and quits with code 0. Lets an
// installed copy be started unattended (packaging checks); does nothing otherwise.
// The report line: "pelorin: window shown; engine found: yes (<path>); bundled engine: yes;
// ffmpeg found: yes (<path>); symbols shown: yes", with "no" and no path where absent.
void installSelfCheck(QWidget *window, const DownloadManager &manager);
