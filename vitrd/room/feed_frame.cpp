// The feed's frame slot: shrinking a camera frame into it, and the render thread taking it.
#include <algorithm>

#include "room/feed.h"

namespace tzo::vitrd {

namespace {

// One output row: each pixel averages n pixels of `a` (and of `b` when `two`), starting at its
// column times n. N is n when known at compile time (the divisions become shifts or multiplies).
template <uint32_t N>
void shrinkRow(const uint8_t* a, const uint8_t* b, bool two, uint32_t n, uint32_t ow, uint8_t* out) {
  const uint32_t step = N ? N : n;
  const uint32_t count = step * (two ? 2 : 1);
  for (uint32_t x = 0; x < ow; x++, a += step * 3, b += step * 3, out += 4) {
    uint32_t r = 0, g = 0, bl = 0;
    for (uint32_t k = 0; k < step * 3; k += 3) {
      r += a[k];
      g += a[k + 1];
      bl += a[k + 2];
    }
    if (two)
      for (uint32_t k = 0; k < step * 3; k += 3) {
        r += b[k];
        g += b[k + 1];
        bl += b[k + 2];
      }
    out[0] = static_cast<uint8_t>(r / count);
    out[1] = static_cast<uint8_t>(g / count);
    out[2] = static_cast<uint8_t>(bl / count);
    out[3] = 255;
  }
}

}  // namespace

bool FeedCapture::process(const uint8_t* frame, uint64_t bytes, uint64_t nowNs) {
  const uint32_t n = static_cast<uint32_t>(std::max(keep, 1));
  if (width < n || height < n || uint64_t(stride) < uint64_t(width) * 3 || bytes < uint64_t(stride) * height)
    return false;
  const uint32_t ow = width / n, oh = height / n;
  // The buffer that came back from the consumer has whatever size its last frame had.
  work.pixels.resize(size_t(ow) * oh * 4);

  // The rows averaged: the only row for n = 1, the top two for 2 and 3, the middle two above.
  const uint32_t first = n == 1 ? 0 : n <= 3 ? 0 : n / 2 - 1;
  const bool two = n > 1;
  uint8_t* out = work.pixels.data();
  for (uint32_t y = 0; y < oh; y++) {
    const uint8_t* row0 = frame + uint64_t(y * n + first) * stride;
    const uint8_t* row1 = row0 + (two ? stride : 0);
    uint8_t* line = out + size_t(y) * ow * 4;
    if (n == 4)
      shrinkRow<4>(row0, row1, two, n, ow, line);
    else
      shrinkRow<0>(row0, row1, two, n, ow, line);
  }

  // Brightness on the pixels whose x and y are both multiples of 4.
  uint32_t brightest = 0;
  double lumSum = 0;
  uint64_t lumCount = 0;
  for (uint32_t y = 0; y < oh; y += 4)
    for (uint32_t x = 0; x < ow; x += 4) {
      const uint8_t* px = out + (size_t(y) * ow + x) * 4;
      brightest = std::max({brightest, uint32_t(px[0]), uint32_t(px[1]), uint32_t(px[2])});
      lumSum += (0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2]) / 255.0;
      lumCount++;
    }
  if (brightest == 0) {
    lastBlackNs.store(nowNs, std::memory_order_release);
    return false;
  }

  std::lock_guard<std::mutex> lock(mutex);
  latest.pixels.swap(work.pixels);
  latest.width = static_cast<int>(ow);
  latest.height = static_cast<int>(oh);
  latest.seq = nextSeq++;
  latest.captureNs = nowNs;
  latest.sourceBytes = bytes;
  latest.luminance = lumCount ? static_cast<float>(lumSum / double(lumCount)) : 0;
  delivered.fetch_add(1, std::memory_order_acq_rel);
  lastDeliveredNs.store(nowNs, std::memory_order_release);
  return true;
}

bool FeedCapture::take(FeedFrame& into) {
  // Each frame handed over is counted in `delivered` as it gets its sequence number (both under the
  // mutex, both from 1): while the count is the number last taken, nothing new waits, and the loop
  // learns so without the lock the capture thread hands frames over under.
  if (delivered.load(std::memory_order_acquire) == takenSeq) return false;
  std::lock_guard<std::mutex> lock(mutex);
  if (latest.seq == 0 || latest.seq == takenSeq) return false;
  into.pixels.swap(latest.pixels);
  into.width = latest.width;
  into.height = latest.height;
  into.seq = latest.seq;
  into.captureNs = latest.captureNs;
  into.sourceBytes = latest.sourceBytes;
  into.luminance = latest.luminance;
  takenSeq = latest.seq;
  latest.seq = 0;
  return true;
}

}  // namespace tzo::vitrd
