// The body of every answer: text the answer owns, or bytes that outlive every answer (the embedded
// tree), written from where they are instead of copied into each answer; or the first bytes of an
// answer the server then holds open.
#pragma once

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/optional.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace velune::http {

// An answer that stays open once its first bytes are out: `beat` goes out every `every` for as long
// as the client keeps the connection, which no deadline of the server ends. `token` is released
// when the connection ends, whatever ends it (the client, a failed write, the server's close).
struct Hold {
  std::chrono::steady_clock::duration every;
  std::string beat;
  std::shared_ptr<void> token;
};

class Payload {
 public:
  Payload() = default;
  // Implicit, so an answer is built from text as it would be with a string body.
  Payload(std::string text) : owned_(std::move(text)) {}
  Payload(const char* text) : owned_(text) {}

  // Bytes that stay valid and unchanged for the life of the process.
  static Payload fixed(std::string_view bytes) {
    Payload p;
    p.fixed_ = bytes.data();
    p.fixedSize_ = bytes.size();
    return p;
  }

  // First bytes of an answer that the server holds open; see Hold.
  static Payload held(std::string first, Hold hold) {
    Payload p(std::move(first));
    p.hold_ = std::make_shared<const Hold>(std::move(hold));
    return p;
  }

  Payload& operator=(std::string text) {
    owned_ = std::move(text);
    fixed_ = nullptr;
    fixedSize_ = 0;
    hold_.reset();
    return *this;
  }

  const std::shared_ptr<const Hold>& hold() const { return hold_; }

  std::string_view view() const { return fixed_ ? std::string_view(fixed_, fixedSize_) : std::string_view(owned_); }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  std::size_t find(std::string_view text, std::size_t from = 0) const { return view().find(text, from); }

  // The owned text, for reading a body into; any fixed bytes are dropped first.
  std::string& text() {
    fixed_ = nullptr;
    fixedSize_ = 0;
    hold_.reset();
    return owned_;
  }

  friend bool operator==(const Payload& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const Payload& p) { return out << p.view(); }

 private:
  std::string owned_;
  const char* fixed_ = nullptr;
  std::size_t fixedSize_ = 0;
  std::shared_ptr<const Hold> hold_;
};

// A Beast body over a Payload: read as a string body reads, written as one buffer.
struct PayloadBody {
  using value_type = Payload;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>& header, value_type& body) : inner_(header, body.text()) {}
    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) { inner_.init(length, ec); }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      return inner_.put(buffers, ec);
    }
    void finish(boost::beast::error_code& ec) { inner_.finish(ec); }

   private:
    boost::beast::http::string_body::reader inner_;
  };

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(boost::beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      return {{const_buffers_type(body_.data(), body_.size()), false}};
    }

   private:
    const value_type& body_;
  };
};

}  // namespace velune::http
