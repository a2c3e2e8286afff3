// The HTTP request text the system sends. The GET builder takes over the layer's
// stored headers (and the form fields split off the "GET" entry's query) and writes
// the request line, the fixed headers in their fixed order with their defaults, the
// other stored headers, and the empty line.
#pragma once
#include <string>
#include <vector>

struct nwHttpHeaderEntry {
  std::string name;
  std::string value;
  bool emitted;
};

struct nwHttpFormField {
  std::string name;
  std::string value;
};

// The Referer sent when none is set: the maker's peer-client site.
constexpr char kDefaultReferer[] = "http://www.velmor.co.kr/";

class nwCHttpRequestHeaderBuilder {
 public:
  virtual ~nwCHttpRequestHeaderBuilder() = default;

  // Once the builder exists, names are matched exactly but in any letter case.
  void SetHeader(const std::string& name, const std::string& value);
  void AddFormField(const std::string& name, const std::string& value);
  // The whole request text.
  virtual std::string Build() = 0;

 protected:
  nwHttpHeaderEntry* Find(const std::string& name);
  // "Name: value\r\n" with the stored value (or the default when none is stored and
  // the default is not empty), marking a stored entry emitted.
  void WriteNamed(std::string& out, const char* name, const char* fallback);
  // The path's non-empty segments, each encoded, after a "/"; then the form fields.
  std::string Target(const std::string& path) const;

  std::vector<nwHttpHeaderEntry> headers_;
  std::vector<nwHttpFormField> fields_;
};

class nwCHttpGETHeaderBuilder : public nwCHttpRequestHeaderBuilder {
 public:
  // Takes over the layer's headers; the "GET" entry's query becomes form fields.
  explicit nwCHttpGETHeaderBuilder(const std::vector<nwHttpHeaderEntry>& headers);
  std::string Build() override;
};
