#pragma once
// For the tests: WebP files libwebp writes of given pixels, to hold the frame code against (an
// animated file, which no frame may be, and exact lossless ones).
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <vector>

namespace recorder_core::capture::webp_files {

// A two-frame animated WebP: `first`, then `second` (RGBA, width × height), 100 ms each.
inline std::vector<std::uint8_t> animated_webp(const std::vector<std::uint8_t>& first,
                                               const std::vector<std::uint8_t>& second, int width, int height) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  int at = 0;
  for (const auto* pixels : {&first, &second}) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = width;
    pic.height = height;
    WebPPictureImportRGBA(&pic, pixels->data(), width * 4);
    WebPAnimEncoderAdd(encoder, &pic, at, &config);
    WebPPictureFree(&pic);
    at += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, at, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

// libwebp's lossless encode of RGB (`channels` 3) or RGBA (4) pixels: the file decodes to them.
inline std::vector<std::uint8_t> lossless_webp(const std::vector<std::uint8_t>& pixels, int width, int height,
                                               int channels) {
  std::uint8_t* out = nullptr;
  const std::size_t n = channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out)
                                      : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &out);
  std::vector<std::uint8_t> bytes(out, out + n);
  WebPFree(out);
  return bytes;
}

}  // namespace recorder_core::capture::webp_files
