// A growable array of plain values in memory of its own (HugeMap, general/hugemem.h):
// for arrays that grow by doubling to many megabytes, whose growth would otherwise
// copy every element into fresh memory at each doubling and touch it page by page.
// Here growth moves the pages (no element is copied but those of the first 64 kB), and
// huge pages are asked for.
// Only what a plain array needs: appending, indexing, resizing with zeros, clearing.
#ifndef OVSIFT_GENERAL_HUGEVECTOR_H
#define OVSIFT_GENERAL_HUGEVECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "general/hugemem.h"
#include "general/system.h"

template <class T>
class hugevector_t {
  static_assert(std::is_trivially_copyable<T>::value, "elements are moved as bytes");

 public:
  hugevector_t() = default;
  hugevector_t(const hugevector_t &o) { Append(o.d_, o.n_); }
  hugevector_t(hugevector_t &&o) noexcept { Take(o); }
  hugevector_t &operator=(const hugevector_t &o) {
    if (this != &o) {
      clear();
      Append(o.d_, o.n_);
    }
    return *this;
  }
  hugevector_t &operator=(hugevector_t &&o) noexcept {
    if (this != &o) {
      release();
      Take(o);
    }
    return *this;
  }
  ~hugevector_t() { release(); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T *data() { return d_; }
  const T *data() const { return d_; }
  T &operator[](size_t i) { return d_[i]; }
  const T &operator[](size_t i) const { return d_[i]; }
  T *begin() { return d_; }
  T *end() { return d_ + n_; }
  const T *begin() const { return d_; }
  const T *end() const { return d_ + n_; }
  T &back() { return d_[n_ - 1]; }

  void push_back(const T &v) {
    if (n_ == cap_) Reserve(n_ + 1);
    d_[n_++] = v;
    if (n_ > used_) used_ = n_;
  }
  void append(const T *v, size_t count) { Append(v, count); }
  // Elements added are zero bytes.
  void resize(size_t n) {
    if (n > cap_) Reserve(n);
    // Fresh memory reads as zeros: only what earlier elements left needs clearing.
    if (n > n_ && used_ > n_) memset(static_cast<void *>(d_ + n_), 0, (std::min(n, used_) - n_) * sizeof(T));
    n_ = n;
    if (n_ > used_) used_ = n_;
  }
  // No element; the memory is kept.
  void clear() { n_ = 0; }
  // No element and no memory.
  void release() {
    HugeUnmap(d_, cap_ * sizeof(T));
    d_ = nullptr;
    n_ = cap_ = used_ = 0;
  }

 private:
  void Append(const T *v, size_t count) {
    if (count == 0) return;
    if (n_ + count > cap_) Reserve(n_ + count);
    memcpy(static_cast<void *>(d_ + n_), v, count * sizeof(T));
    n_ += count;
    if (n_ > used_) used_ = n_;
  }
  // Room for `need` elements. An array starts in 64 kB of small pages. Past them it
  // moves, copied, to a mapping of at least a huge page (2 MB, on a huge-page
  // boundary), which fills with one page fault per 2 MB where small pages take one per
  // 4 kB, and a fault is costly on a virtual machine; from there the capacity doubles
  // and the pages move with the mapping (mremap), huge pages whole.
  void Reserve(size_t need) {
    constexpr size_t kFirstBytes = size_t{64} << 10, kHugeBytes = size_t{2} << 20;
    size_t cap = cap_ == 0 ? kFirstBytes / sizeof(T) : cap_;
    while (cap < need) cap *= 2;
    void *p;
    if (cap * sizeof(T) > kFirstBytes && cap_ * sizeof(T) < kHugeBytes) {
      cap = std::max(cap, kHugeBytes / sizeof(T));
      p = HugeMap(cap * sizeof(T));
      if (p != nullptr && d_ != nullptr) {
        memcpy(p, static_cast<const void *>(d_), n_ * sizeof(T));
        HugeUnmap(d_, cap_ * sizeof(T));
        used_ = n_;  // the fresh memory beyond reads as zeros
      }
    } else {
      p = HugeGrow(d_, cap_ * sizeof(T), cap * sizeof(T));
    }
    if (p == nullptr) OutOfMemory("a growing array");
    d_ = static_cast<T *>(p);
    cap_ = cap;
  }
  void Take(hugevector_t &o) {
    d_ = o.d_;
    n_ = o.n_;
    cap_ = o.cap_;
    used_ = o.used_;
    o.d_ = nullptr;
    o.n_ = o.cap_ = o.used_ = 0;
  }

  T *d_ = nullptr;
  size_t n_ = 0, cap_ = 0;
  size_t used_ = 0;  // the most elements held since the memory was had: beyond, zeros
};

#endif
