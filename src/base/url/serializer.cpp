#include <string>

#include "base/url/parser.h"

namespace tavrel::url {

void Parser::serialize(Url& url) {
  std::string& out = url.href_;
  out.clear();
  url.port_text_begin_ = url.port_text_size_ = 0;
  out.reserve(url.scheme_.size() + url.username_.size() + url.password_.size() +
              (url.host_ ? url.host_->size() : 0) + url.path_.size() +
              (url.query_ ? url.query_->size() : 0) + (url.fragment_ ? url.fragment_->size() : 0) +
              16);
  out += url.scheme_;
  out.push_back(':');
  if (url.host_) {
    out += "//";
    if (!url.username_.empty() || !url.password_.empty()) {
      out += url.username_;
      if (!url.password_.empty()) {
        out.push_back(':');
        out += url.password_;
      }
      out.push_back('@');
    }
    out += *url.host_;
    if (url.port_) {
      out.push_back(':');
      url.port_text_begin_ = out.size();
      out += std::to_string(*url.port_);
      url.port_text_size_ = out.size() - url.port_text_begin_;
    }
  } else if (!url.opaque_path_ && url.path_.size() > 1 && url.path_[0] == '/' &&
             url.path_[1] == '/') {
    // Without a host, a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += url.path_;
  if (url.query_) {
    out.push_back('?');
    out += *url.query_;
  }
  if (url.fragment_) {
    out.push_back('#');
    out += *url.fragment_;
  }
}

}  // namespace tavrel::url
