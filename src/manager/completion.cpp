#include "manager/downloadmanager.h"

// STUB: job completion, to be written.
void DownloadManager::finish(const DownloadJob &, int) {}
