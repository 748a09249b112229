// A loopback server with answers that never end, for measuring what tv
// holds against them. Usage: endless_bench error|success|blanks <port-file>
//   error:   every request gets 503 and an endless body
//   success: every request gets 200 and an endless list of symbols
//   blanks:  every request gets 200, "[" and endless blanks (nothing to decode)
// Writes its port to <port-file> once listening; runs until killed.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "error" && mode != "success" && mode != "blanks") {
    std::fprintf(stderr, "usage: endless_bench error|success|blanks <port-file>\n");
    return 2;
  }
  const bool error = mode == "error";
  std::string filler;
  if (error) {
    filler.assign(256 * 1024, 'e');
  } else if (mode == "blanks") {
    filler.assign(256 * 1024, ' ');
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
