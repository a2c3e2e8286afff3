// The CDN from the build's setting QZT_CDN_BASE_URL; this file defines nothing else.
#include "launcher/cdn_host.h"

const char kCdnBaseUrl[] = QZT_CDN_BASE_URL;
