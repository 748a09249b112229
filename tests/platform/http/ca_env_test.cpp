// Certificate authorities from the environment, taken as the curl tool
// takes them, against a loopback TLS server with a certificate of its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/http/http.h"

namespace tv::http {
namespace {

namespace fs = std::filesystem;

// Starts an in-process TLS server with a freshly made self-signed certificate, then requests it
// once per combination of CURL_CA_BUNDLE, SSL_CERT_DIR and SSL_CERT_FILE to see which of them make
// the certificate acceptable. EnvVar takes a variable out of the environment for the length of the
// test and puts the former value back on destruction, so the case table alone decides what a
// request sees. The variables have to be set before the transport for that case is cloned and
// used.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    // Copied into old_ before unsetenv, since the pointer from getenv need not stay valid once the
    // environment changes.
    if (const char* v = std::getenv(name)) old_ = v;
    ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void Set(const std::optional<std::string>& v) {
    if (v) ::setenv(name_, v->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was unset, which is restored by unsetting it and not by setting an
  // empty string.
  std::optional<std::string> old_;
};

TEST(CertificateAuthorities, TakenFromTheEnvironmentAsCurlDoes) {
  char tmpl[] = "/tmp/tv-ca-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  fs::create_directory(dir / "certs");
  // The subjectAltName holds the IP because the client connects by address. "openssl rehash" makes
  // the hash-named links by which OpenSSL finds certificates in a directory.
  std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                     "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                     " >/dev/null 2>&1 && cp " + cert + " " + (dir / "certs").string() +
                     " && openssl rehash " + (dir / "certs").string() + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "the openssl tool is needed to make a certificate";
  }

  httplib::SSLServer srv(cert.c_str(), key.c_str());
  ASSERT_TRUE(srv.is_valid());
  srv.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("trusted", "text/plain"); });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread th([&] { srv.listen_after_bind(); });
  for (int i = 0; i < 500 && !srv.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  EnvVar bundle("CURL_CA_BUNDLE"), certDir("SSL_CERT_DIR"), certFile("SSL_CERT_FILE");
  const std::string missing = (dir / "missing.pem").string();
  // An absent optional unsets the variable, while an empty string sets it to nothing. Where
  // CURL_CA_BUNDLE names a missing file, the call must fail although SSL_CERT_FILE alone would do.
  struct Case {
    std::string name;
    std::optional<std::string> bundle, dir, file;
    bool trusted;
  } cases[] = {
      {"none: the system's authorities only", {}, {}, {}, false},
      {"SSL_CERT_FILE", {}, {}, cert, true},
      {"CURL_CA_BUNDLE", cert, {}, {}, true},
      {"SSL_CERT_DIR", {}, (dir / "certs").string(), {}, true},
      {"CURL_CA_BUNDLE wins over SSL_CERT_FILE", missing, {}, cert, false},
      {"SSL_CERT_FILE beside SSL_CERT_DIR", {}, dir.string(), cert, true},
      {"empty values count as unset", std::string(), std::string(), std::string(), false},
  };
  for (const auto& c : cases) {
    bundle.Set(c.bundle);
    certDir.Set(c.dir);
    certFile.Set(c.file);
    // A fresh connection every time, so no earlier handshake is reused.
    Client client(DefaultTransport()->Clone(TransportOptions{.keep_alive = false}), std::chrono::seconds(10));
    auto r = client.Do(Context(), {"GET", "https://127.0.0.1:" + std::to_string(port) + "/", {}, {}});
    if (c.trusted) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r->body, "trusted") << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_NE(r.error().As<TransportError>(), nullptr) << c.name << ": " << r.error().Message();
    }
  }
  // Makes listen_after_bind return, without which the join would wait forever.
  srv.stop();
  th.join();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tv::http
