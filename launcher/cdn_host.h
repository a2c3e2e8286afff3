// The publisher's CDN ("http://host[:port]"), a build constant that the launcher's
// build defines (cdn_host.cpp); the test build links a loopback one.
#pragma once

extern const char kCdnBaseUrl[];
