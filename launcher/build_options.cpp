// The build's QZT_SHOW_AGREEMENT and QZT_INSTALLER_IDLE_WAIT_MS; this file defines
// nothing else.
#include "launcher/build_options.h"

#ifdef QZT_SHOW_AGREEMENT
const bool kShowAgreementPage = true;
#else
const bool kShowAgreementPage = false;
#endif

#ifdef QZT_INSTALLER_IDLE_WAIT_MS
const unsigned kInstallerIdleWaitMs = QZT_INSTALLER_IDLE_WAIT_MS;
#else
const unsigned kInstallerIdleWaitMs = 30000;
#endif
