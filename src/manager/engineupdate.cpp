#include "manager/downloadmanager.h"

// STUB: engine update, to be written.
void DownloadManager::updateEngine() {}
