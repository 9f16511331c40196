#pragma once

// Loads Qt's own Spanish texts (standard dialogs, context menus) into the application, so they
// speak the window's language whatever the locale. True when the translations were found.
bool installQtTranslations();
