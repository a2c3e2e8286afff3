/*
 * Builds the request text for a GET from stored headers and form fields. The GET constructor
 * copies the layer's header list, moving the query of the "GET" entry into form fields, and Build
 * then writes the request line, the fixed headers in their set order, and every stored header not
 * written yet. Each header entry carries an emitted flag, which WriteNamed and Build set, so a
 * header written at its fixed place is not written again among the extras.
 */
#include "netcore/http_request_builder.h"

#include <strings.h>

#include "netcore/text_utils.h"
#include "netcore/uri_codec.h"

namespace {

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

void nwCHttpRequestHeaderBuilder::SetHeader(const std::string& name, const std::string& value) {
  // Header names match in any letter case, so setting "accept" replaces a stored "Accept" instead
  // of adding a second entry.
  if (nwHttpHeaderEntry* e = Find(name)) {
    e->value = value;
    return;
  }
  headers_.push_back({name, value, false});
}

void nwCHttpRequestHeaderBuilder::AddFormField(const std::string& name, const std::string& value) {
  // Form field names, unlike headers, must match exactly; a later value for the same name replaces
  // the earlier one.
  for (nwHttpFormField& f : fields_) {
    if (f.name == name) {
      f.value = value;
      return;
    }
  }
  fields_.push_back({name, value});
}

nwHttpHeaderEntry* nwCHttpRequestHeaderBuilder::Find(const std::string& name) {
  for (nwHttpHeaderEntry& e : headers_)
    if (SameNoCase(e.name, name)) return &e;
  return nullptr;
}

void nwCHttpRequestHeaderBuilder::WriteNamed(std::string& out, const char* name, const char* fallback) {
  nwHttpHeaderEntry* e = Find(name);
  // A stored entry wins over the default even when its value is empty, and an empty value then
  // suppresses the header altogether.
  const char* value = e ? e->value.c_str() : fallback;
  // Marked emitted even when nothing is written, so Build's extra-header loop never writes it
  // either.
  if (e) e->emitted = true;
  if (!value || !*value) return;
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

std::string nwCHttpRequestHeaderBuilder::Target(const std::string& path) const {
  std::string target;
  vmCTokenList segments;
  Tokenize(path.c_str(), '/', segments);
  // Example: path "/dir/file" gives the segments "dir" and "file", each encoded on its own, so the
  // slashes between them stay literal.
  for (int i = 0; i < segments.Count(); ++i) target += "/" + utCUriCodec::Encoded(segments.At(i));
  for (size_t i = 0; i < fields_.size(); ++i) {
    // The first field opens the query with "?", every later one joins with "&", and both name and
    // value are encoded.
    target += i == 0 ? "?" : "&";
    target += utCUriCodec::Encoded(fields_[i].name) + "=" + utCUriCodec::Encoded(fields_[i].value);
  }
  return target;
}

nwCHttpGETHeaderBuilder::nwCHttpGETHeaderBuilder(const std::vector<nwHttpHeaderEntry>& headers) {
  for (const nwHttpHeaderEntry& e : headers) {
    std::string value = e.value;
    // Only an entry named exactly "GET" carries a query; every other value is copied unchanged.
    size_t query = e.name == "GET" ? value.find('?') : std::string::npos;
    if (query != std::string::npos) {
      vmCTokenList pairs;
      Tokenize(value.c_str() + query + 1, '&', pairs);
      for (int i = 0; i < pairs.Count(); ++i) {
        std::string pair = pairs.At(i);
        size_t eq = pair.find('=');
        // A pair without "=" is dropped. Example: "/a?x=1&y" keeps the field x=1, drops "y", and
        // the stored value becomes "/a".
        if (eq != std::string::npos) AddFormField(pair.substr(0, eq), pair.substr(eq + 1));
      }
      value.resize(query);
    }
    // Entries are pushed directly rather than through SetHeader, so names differing only in case
    // all stay.
    headers_.push_back({e.name, value, false});
  }
}

std::string nwCHttpGETHeaderBuilder::Build() {
  nwHttpHeaderEntry* method = Find("GET");
  // With no "GET" entry the target is built from an empty path, leaving only the form fields.
  std::string text = "GET " + Target(method ? method->value : std::string()) + " HTTP/1.1\r\n";
  if (method) method->emitted = true;
  WriteNamed(text, "Accept", "*/*");
  WriteNamed(text, "Referer", kDefaultReferer);
  WriteNamed(text, "Accept-Language", "ko");
  WriteNamed(text, "User-Agent", "NorpeClient");
  WriteNamed(text, "Range", nullptr);
  WriteNamed(text, "Host", nullptr);
  WriteNamed(text, "Connection", "Keep-Alive");
  for (nwHttpHeaderEntry& e : headers_) {
    if (e.emitted) continue;
    e.emitted = true;
    // Cookie values go out as stored; every other extra value is URI-encoded first.
    text += e.name + ": " + (e.name == "Cookie" ? e.value : utCUriCodec::Encoded(e.value)) + "\r\n";
  }
  return text + "\r\n";
}
