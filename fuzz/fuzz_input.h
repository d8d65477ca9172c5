// The fuzzer's bytes read as a stream of small decisions. Reads past the end give zeros, so every
// input, however short, is a complete and valid script.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_ - at_; }
  bool empty() const { return at_ == size_; }

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  // 0 .. n-1; n must be at least 1.
  uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }

  uint32_t u32() { return static_cast<uint32_t>(bytes(4)); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() { return bytes(8); }

  // Every bit pattern, NaNs and infinities included.
  float f32() {
    const uint32_t b = u32();
    float f;
    memcpy(&f, &b, 4);
    return f;
  }
  double f64() {
    const uint64_t b = u64();
    double d;
    memcpy(&d, &b, 8);
    return d;
  }

  // Copies up to n bytes and returns how many there were; the rest of out is left alone.
  size_t take(void* out, size_t n) {
    const size_t k = n < remaining() ? n : remaining();
    if (k) memcpy(out, data_ + at_, k);
    at_ += k;
    return k;
  }

 private:
  // Little-endian, so that hand-written seeds read naturally.
  uint64_t bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(byte()) << (8 * i);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
