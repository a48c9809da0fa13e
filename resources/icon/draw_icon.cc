// Draws the application's icon, run at build time:
//
//   nm_draw_icon ICNS-PATH PNG-PATH
//
// writes the macOS icon file (every size Finder and the Dock ask for, each a
// PNG) to ICNS-PATH and a 256-pixel PNG, the GTK window's icon, to PNG-PATH.
// The picture: a rounded square in a blue gradient holding a three-by-three
// mosaic of tiles, the middle one amber (this node among the cluster's).
// Edges are smoothed from the shapes' signed distances; no other library
// than zlib, for the PNGs' compression.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r, g, b, a;  // 0 to 1, not premultiplied
};

// Signed distance from (x, y) to a square of half side `half` and corner
// radius `radius` centred on (cx, cy): negative inside.
double roundedSquareDistance(double x, double y, double cx, double cy, double half, double radius) {
  const double qx = std::fabs(x - cx) - (half - radius);
  const double qy = std::fabs(y - cy) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// `top` over `bottom`, with `top`'s alpha scaled by `coverage`.
Colour over(Colour top, double coverage, Colour bottom) {
  const double a = top.a * std::clamp(coverage, 0.0, 1.0);
  const double outA = a + bottom.a * (1 - a);
  if (outA <= 0) return Colour{0, 0, 0, 0};
  auto mix = [&](double t, double b) { return (t * a + b * bottom.a * (1 - a)) / outA; };
  return Colour{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), outA};
}

// The icon's colour at the centre of pixel (px, py) of a `size`-pixel image.
Colour iconPixel(int px, int py, int size) {
  const double pixel = 1.0 / size;
  const double x = (px + 0.5) * pixel;
  const double y = (py + 0.5) * pixel;
  // Coverage of a shape from its distance: a one-pixel ramp across the edge.
  auto coverage = [&](double distance) { return 0.5 - distance / pixel; };

  // The body fills 80 % of the canvas, as macOS's own icons do.
  const Colour top{0.17, 0.42, 0.76, 1}, bottom{0.07, 0.20, 0.42, 1};
  const Colour body{top.r + (bottom.r - top.r) * y, top.g + (bottom.g - top.g) * y,
                    top.b + (bottom.b - top.b) * y, 1};
  Colour out =
      over(body, coverage(roundedSquareDistance(x, y, 0.5, 0.5, 0.40, 0.18)), Colour{0, 0, 0, 0});

  const Colour tile{1, 1, 1, 0.88}, node{0.98, 0.68, 0.25, 1};
  for (int row = -1; row <= 1; ++row) {
    for (int column = -1; column <= 1; ++column) {
      const double distance =
          roundedSquareDistance(x, y, 0.5 + 0.17 * column, 0.5 + 0.17 * row, 0.065, 0.02);
      out = over(row == 0 && column == 0 ? node : tile, coverage(distance), out);
    }
  }
  return out;
}

void appendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  appendBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
}

// The icon drawn at `size` pixels square, as an 8-bit RGBA PNG.
std::string iconPng(int size) {
  std::string rows;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);  // filter: none
    for (int x = 0; x < size; ++x) {
      const Colour c = iconPixel(x, y, size);
      for (double channel : {c.r, c.g, c.b, c.a}) {
        rows.push_back(static_cast<char>(std::lround(std::clamp(channel, 0.0, 1.0) * 255)));
      }
    }
  }
  uLongf compressedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string compressed(compressedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return std::string();
  }
  compressed.resize(compressedSize);

  std::string header;
  appendBigEndian(header, static_cast<uint32_t>(size));
  appendBigEndian(header, static_cast<uint32_t>(size));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", compressed);
  appendChunk(png, "IEND", "");
  return png;
}

// The icon file: "icns", its length, then one element per size (a type of
// four letters, the element's length with its header, and a PNG).
std::string iconFile() {
  struct Element {
    const char* type;
    int pixels;
  };
  const Element elements[] = {
      {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
      {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
  };
  std::string body;
  for (const Element& element : elements) {
    const std::string png = iconPng(element.pixels);
    if (png.empty()) return std::string();
    body += std::string(element.type, 4);
    appendBigEndian(body, static_cast<uint32_t>(png.size() + 8));
    body += png;
  }
  std::string file = "icns";
  appendBigEndian(file, static_cast<uint32_t>(body.size() + 8));
  return file + body;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ICNS-PATH PNG-PATH\n", argv[0]);
    return 2;
  }
  if (!writeFile(argv[1], iconFile()) || !writeFile(argv[2], iconPng(256))) {
    std::fprintf(stderr, "%s: cannot write the icon\n", argv[0]);
    return 1;
  }
  return 0;
}
