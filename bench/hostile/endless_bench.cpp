// A loopback server with answers that never end, for measuring what tv
// holds against them. Usage: endless_bench error|success <port-file>
//   error:   every request gets 503 and an endless body
//   success: every request gets 200 and an endless list of symbols
// Writes its port to <port-file> once listening; runs until killed.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "error") != 0 && std::strcmp(argv[1], "success") != 0)) {
    std::fprintf(stderr, "usage: endless_bench error|success <port-file>\n");
    return 2;
  }
  const bool error = std::strcmp(argv[1], "error") == 0;
  std::string filler;
  if (error) {
    filler.assign(256 * 1024, 'e');
  } else {
    for (int i = 0; filler.size() < 256 * 1024; ++i)
      filler += R"({"name":"SYM)" + std::to_string(i) + R"(","friendlyName":"Symbol number )" + std::to_string(i) +
                R"("},)";
  }
  httplib::Server srv;
  auto handler = [&](const httplib::Request&, httplib::Response& res) {
    res.status = error ? 503 : 200;
    res.set_chunked_content_provider("application/json", [&, error](size_t offset, httplib::DataSink& sink) {
      if (offset == 0 && !error) {
        if (!sink.write("[", 1)) return false;
      }
      return sink.write(filler.data(), filler.size());
    });
  };
  srv.Get(".*", handler);
  srv.Post(".*", handler);
  int port = srv.bind_to_any_port("127.0.0.1");
  {
    std::ofstream(argv[2]) << port << "\n";
  }
  srv.listen_after_bind();
  return 0;
}
