// A native X client for the relay's tests, built on libxcb:
//   x11_test_client shm            passes shared memory descriptors both ways (MIT-SHM attach_fd
//                                  and create_segment), draws through them and checks the pixels
//   x11_test_client window NAME    maps a window named NAME, says "ready", and waits until its
//                                  connection is closed, then says "closed"
//   x11_test_client setup PATH     connects to the socket PATH ("@NAME": the abstract name) and
//                                  sends a setup without authorization; says what came back
// It uses DISPLAY; exit status 0 when the check held, 1 when it did not, 2 for bad usage.
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/abstract_socket.h"
#include "platform/anonymous_memory.h"
#include "x11_server/x11_setup.h"

namespace {

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 32;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

int Fail(const std::string& what) {
  std::printf("failed: %s\n", what.c_str());
  return 1;
}

// Returns the pattern's pixel i.
uint32_t PatternPixel(std::size_t i) { return static_cast<uint32_t>(i * 2654435761u) & 0xffffff; }

// Returns true when every pixel of the 32-bit image at pixels has the pattern, or colour when
// colour is not negative.
bool PixelsMatch(const uint8_t* pixels, long colour) {
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, pixels + i * 4, 4);
    const uint32_t want = colour >= 0 ? static_cast<uint32_t>(colour) : PatternPixel(i);
    if ((pixel & 0xffffff) != want) return false;
  }
  return true;
}

int CheckSharedMemory() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) return Fail("cannot connect");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
  if (version == nullptr) return Fail("no MIT-SHM");
  const bool withFds = version->major_version > 1 || version->minor_version >= 2;
  std::free(version);
  if (!withFds) return Fail("MIT-SHM without descriptor passing");

  // The client's memory file, passed to the server.
  const int fd = OpenAnonymousMemoryFile(kBytes);
  if (fd < 0) return Fail(std::string("no memory file: ") + std::strerror(errno));
  auto* mine = static_cast<uint8_t*>(mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  if (mine == MAP_FAILED) return Fail("cannot map the memory file");
  const xcb_shm_seg_t attached = xcb_generate_id(connection);
  // libxcb sends the descriptor and closes it.
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, attached, fd, 0));
  if (error != nullptr) return Fail("attach_fd refused, error " + std::to_string(error->error_code));

  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, screen->root_depth, pixmap, screen->root, kWidth, kHeight);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  const uint32_t colour = 0x123456;
  xcb_create_gc(connection, gc, pixmap, XCB_GC_FOREGROUND, &colour);
  const xcb_rectangle_t all = {0, 0, kWidth, kHeight};
  xcb_poly_fill_rectangle(connection, pixmap, gc, 1, &all);

  // The server writes the drawn pixels into the client's memory.
  xcb_shm_get_image_reply_t* got = xcb_shm_get_image_reply(
      connection, xcb_shm_get_image(connection, pixmap, 0, 0, kWidth, kHeight, ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, attached, 0), nullptr);
  if (got == nullptr) return Fail("shm get_image into the passed memory failed");
  std::free(got);
  if (!PixelsMatch(mine, colour)) return Fail("the passed memory does not hold the drawn colour");

  // The server reads a pattern from the client's memory.
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
    const uint32_t pixel = PatternPixel(i);
    std::memcpy(mine + i * 4, &pixel, 4);
  }
  error = xcb_request_check(connection, xcb_shm_put_image_checked(
      connection, pixmap, gc, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0, screen->root_depth,
      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, attached, 0));
  if (error != nullptr) return Fail("shm put_image refused");
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, kWidth,
                                kHeight, ~0u), nullptr);
  if (image == nullptr || xcb_get_image_data_length(image) < static_cast<int>(kBytes)) {
    return Fail("get_image failed");
  }
  const bool put = PixelsMatch(xcb_get_image_data(image), -1);
  std::free(image);
  if (!put) return Fail("the pixmap does not hold the pattern put through the passed memory");

  // The server's memory file, passed to the client.
  const xcb_shm_seg_t created = xcb_generate_id(connection);
  xcb_shm_create_segment_reply_t* segment = xcb_shm_create_segment_reply(
      connection, xcb_shm_create_segment(connection, created, kBytes, 0), nullptr);
  if (segment == nullptr || segment->nfd != 1) return Fail("create_segment gave no descriptor");
  const int theirs = xcb_shm_create_segment_reply_fds(connection, segment)[0];
  std::free(segment);
  auto* shared = static_cast<uint8_t*>(mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, theirs, 0));
  if (shared == MAP_FAILED) return Fail("cannot map the server's memory file");
  got = xcb_shm_get_image_reply(
      connection, xcb_shm_get_image(connection, pixmap, 0, 0, kWidth, kHeight, ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, created, 0), nullptr);
  if (got == nullptr) return Fail("shm get_image into the server's memory failed");
  std::free(got);
  if (!PixelsMatch(shared, -1)) return Fail("the server's memory does not hold the pattern");
  xcb_disconnect(connection);
  std::printf("shm: ok (attach_fd, put_image, get_image, create_segment)\n");
  return 0;
}

int ShowWindow(const std::string& name) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return Fail("cannot connect");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(name.size()), name.data());
  xcb_map_window(connection, window);
  std::free(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  std::printf("ready\n");
  std::fflush(stdout);
  // Waits for events until the connection is gone.
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) std::free(event);
  std::printf("closed\n");
  return 0;
}

int TrySetup(const std::string& where) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  socklen_t length = 0;
  if (!where.empty() && where[0] == '@') {
    length = MakeAbstractSocketAddress(where.substr(1), &address);
  } else {
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", where.c_str());
    length = sizeof(address);
  }
  if (length == 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&address), length) != 0) {
    std::printf("connect: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string setup = ComposeClientSetup('l', 11, 0, "", "");
  // A server that closes at once makes the write fail (EPIPE) rather than end this program.
  signal(SIGPIPE, SIG_IGN);
  if (write(fd, setup.data(), setup.size()) != static_cast<ssize_t>(setup.size())) {
    std::printf(errno == EPIPE || errno == ECONNRESET ? "closed without an answer\n" : "write: %s\n",
                std::strerror(errno));
    return 1;
  }
  char answer[8];
  const ssize_t n = read(fd, answer, sizeof(answer));
  if (n <= 0) {
    std::printf("closed without an answer\n");
    return 1;
  }
  std::printf("answer %d\n", answer[0]);
  return answer[0] == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "shm" && argc == 2) return CheckSharedMemory();
  if (mode == "window" && argc == 3) return ShowWindow(argv[2]);
  if (mode == "setup" && argc == 3) return TrySetup(argv[2]);
  std::fprintf(stderr, "usage: x11_test_client shm | window NAME | setup PATH\n");
  return 2;
}
