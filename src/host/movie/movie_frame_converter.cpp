#include "host/movie/movie_frame_converter.h"

#include <immintrin.h>

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace bw::host {

namespace {

// Converting more than this goes past the caches, which keep the decoder's pictures. A frame up
// to 720p is written through them: it is drawn right after, and a 720p frame streamed to memory
// and then read back costs about a third more than one written and read through the caches.
constexpr int64_t kCachedFrameBytes = int64_t{4} << 20;

bool SameMemory(const MovieFrameMemory& a, const MovieFrameMemory& b) {
  return a.pixels == b.pixels && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format && a.generation == b.generation;
}

AVPixelFormat PixelFormatOf(MovieFrameFormat format) {
  switch (format) {
    case MovieFrameFormat::kRgb555:
      return AV_PIX_FMT_RGB555LE;
    case MovieFrameFormat::kRgb565:
      return AV_PIX_FMT_RGB565LE;
    case MovieFrameFormat::kRgb888:
      return AV_PIX_FMT_BGR24;
    case MovieFrameFormat::kXrgb8888:
      return AV_PIX_FMT_BGR0;
  }
  return AV_PIX_FMT_BGR0;
}

// What converting rows (all of them when null) writes into frame.
int64_t BytesWritten(const RowSpan* rows, const XrgbFrame& frame) {
  if (!rows) return int64_t{frame.pitch} * frame.height;
  int64_t pixels = 0;
  for (int32_t row = 0; row < frame.height; ++row)
    pixels += std::max(0, rows[row].last - rows[row].first);
  return pixels * 4;
}

// The memory stays the buffer's: the frame that wraps it for the scaler frees nothing.
void KeepMemory(void*, uint8_t*) {}

}  // namespace

YuvPlanes PlanesOf(const AVFrame* frame) {
  YuvPlanes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = frame->data[i];
    planes.pitch[i] = frame->linesize[i];
  }
  return planes;
}

MovieFrameConverter::~MovieFrameConverter() {
  av_frame_free(&last_);
}

bool MovieFrameConverter::Takes(const AVFrame* frame, const MovieFrameMemory& memory) {
  return frame->width == memory.width && frame->height == memory.height &&
         frame->format == AV_PIX_FMT_YUV420P && memory.format == MovieFrameFormat::kXrgb8888;
}

MovieFrameConverter::Needs MovieFrameConverter::NeedsOf(int32_t index,
                                                        const MovieFrameMemory& memory,
                                                        bool known) const {
  const Held& held = held_[index];
  if (!known || held.conversion == 0 || !SameMemory(held.memory, memory)) return Needs::kEveryRow;
  if (held.conversion == conversions_) return Needs::kChanges;
  // The last frame's changes count only at this size: a movie may change size between frames.
  if (held.conversion + 1 != conversions_ || lastChanges_.size() != changes_.size())
    return Needs::kEveryRow;
  return Needs::kBothChanges;
}

const RowSpan* MovieFrameConverter::BandRows(Needs needs, int32_t top, int32_t count) {
  switch (needs) {
    case Needs::kEveryRow:
      return nullptr;
    case Needs::kChanges:
      return changes_.data() + top;
    case Needs::kBothChanges:
      for (int32_t row = top; row < top + count; ++row) {
        const auto at = static_cast<size_t>(row);
        both_[at] = changes_[at].Union(lastChanges_[at]);
      }
      return both_.data() + top;
  }
  return nullptr;
}

void MovieFrameConverter::CountSkips(int32_t changed, int32_t height) {
  if (changed < height) {
    nextSkip_ = 1;
    everyRowBefore_ = false;
    return;
  }
  // One frame that changes every row is a cut; only the second in a row starts the skipping.
  if (!everyRowBefore_) {
    everyRowBefore_ = true;
    return;
  }
  skipped_ = nextSkip_;
  nextSkip_ = std::min(2 * nextSkip_, kMaxSkipped);
}

void MovieFrameConverter::Convert(const AVFrame* frame, int32_t index,
                                  const MovieFrameMemory& memory, bool keeps, bool compare) {
  const YuvPlanes planes = PlanesOf(frame);
  const int32_t height = memory.height;
  // A frame in a run taken as changing every row is not compared: it needs no last frame.
  const bool skips = compare && skipped_ > 0;
  const bool compares = !skips && compare && last_ && last_->data[0] &&
                        last_->width == frame->width && last_->height == frame->height &&
                        last_->format == frame->format;
  changes_.clear();
  if (skips) {
    --skipped_;
    changes_.assign(static_cast<size_t>(height), RowSpan{0, memory.width});
  } else if (compares) {
    changes_.resize(static_cast<size_t>(height));
  }
  const Needs needs = keeps ? NeedsOf(index, memory, skips || compares) : Needs::kEveryRow;
  if (needs == Needs::kBothChanges) both_.resize(changes_.size());
  const YuvPlanes before = compares ? PlanesOf(last_) : YuvPlanes{};
  const XrgbFrame out{memory.pixels, memory.pitch, memory.width, height};
  int32_t changed = 0;
  bool streamed = false;
  for (int32_t top = 0; top < height; top += kBandRows) {
    const int32_t count = std::min(kBandRows, height - top);
    if (compares) {
      changed += FindChangedRows(planes.From(top), before.From(top), memory.width, count,
                                 changes_.data() + top);
    }
    const XrgbFrame band = out.Rows(top, count);
    const RowSpan* rows = BandRows(needs, top, count);
    // A band writing at the rate of a frame past the caches streams.
    const bool bypass = BytesWritten(rows, band) * height > kCachedFrameBytes * count;
    ConvertYuv420Frame(planes.From(top), band, rows, bypass);
    streamed = streamed || bypass;
  }
  if (streamed) _mm_sfence();
  if (compares) CountSkips(changed, height);
  std::swap(lastChanges_, changes_);
  ++conversions_;
  held_[index] = keeps ? Held{conversions_, memory} : Held{};
  if (!compare) {
    av_frame_free(&last_);
    return;
  }
  // Held only when the next conversion compares with it: a frame held through a run of skipped
  // ones keeps its picture from the decoder, which then decodes into one picture more in turn,
  // a picture's more memory through the caches for every frame of a filmed movie.
  if (!last_) last_ = av_frame_alloc();
  if (last_) {
    av_frame_unref(last_);
    if (skipped_ == 0 && av_frame_ref(last_, frame) != 0) av_frame_free(&last_);
  }
}

MovieFrameScaler::~MovieFrameScaler() {
  Forget(0);
  Forget(1);
  sws_freeContext(context_);
}

void MovieFrameScaler::Forget(int32_t index) {
  av_frame_free(&held_[index].source);
  held_[index] = {};
}

void MovieFrameScaler::Scale(const AVFrame* frame, int32_t index, const MovieFrameMemory& memory,
                             bool keeps) {
  int32_t top = 0, bottom = memory.height;
  if (keeps && !ChangedRows(frame, held_[index], memory, &top, &bottom)) {
    top = 0;
    bottom = memory.height;
  }
  if (top < bottom && !ScaleRows(frame, memory, top, bottom)) {
    Forget(index);
    return;
  }
  if (keeps) {
    Hold(frame, index, memory);
  } else {
    Forget(index);
  }
}

bool MovieFrameScaler::ChangedRows(const AVFrame* frame, const Held& held,
                                   const MovieFrameMemory& memory, int32_t* top, int32_t* bottom) {
  const AVFrame* before = held.source;
  if (!before || !SameMemory(held.memory, memory) || frame->format != AV_PIX_FMT_YUV420P ||
      before->format != frame->format || before->width != frame->width ||
      before->height != frame->height) {
    return false;
  }
  changes_.resize(static_cast<size_t>(frame->height));
  FindChangedRows(PlanesOf(frame), PlanesOf(before), frame->width, frame->height, changes_.data());
  int32_t first = frame->height, last = 0;
  for (int32_t row = 0; row < frame->height; ++row) {
    if (changes_[static_cast<size_t>(row)].Empty()) continue;
    first = std::min(first, row);
    last = row + 1;
  }
  if (first >= last) {
    *top = *bottom = 0;
    return true;
  }
  // A scaled row reads the picture's rows about its own place, more of them when it shrinks.
  const int64_t from = frame->height, to = memory.height;
  const int64_t reach = 4 + 2 * ((from + to - 1) / to);
  *top = static_cast<int32_t>(std::max<int64_t>(0, (first - reach) * to / from));
  *bottom = static_cast<int32_t>(std::min<int64_t>(to, ((last + reach) * to + from - 1) / from));
  return true;
}

bool MovieFrameScaler::ScaleRows(const AVFrame* frame, const MovieFrameMemory& memory, int32_t top,
                                 int32_t bottom) {
  // Without scaling the cheapest filter gives the same pixels.
  const bool same = frame->width == memory.width && frame->height == memory.height;
  const AVPixelFormat format = PixelFormatOf(memory.format);
  // libswscale's own cache compares with the formats it rewrites on setting up (32-bit pixels
  // without alpha become pixels with alpha), so it would set up again for every frame.
  const Shape shape{frame->width, frame->height, frame->format,
                    memory.width, memory.height, format};
  if (!context_ || shape_ != shape) {
    sws_freeContext(context_);
    context_ = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), memory.width,
        memory.height, format, same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    shape_ = shape;
  }
  if (!context_) return false;
  if (top == 0 && bottom == memory.height) {
    uint8_t* planes[4] = {memory.pixels, nullptr, nullptr, nullptr};
    int pitches[4] = {memory.pitch, 0, 0, 0};
    return sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, pitches) > 0;
  }
  const int32_t align = std::max(1, static_cast<int32_t>(sws_receive_slice_alignment(context_)));
  top -= top % align;
  bottom = std::min(memory.height, (bottom + align - 1) / align * align);
  AVFrame* out = av_frame_alloc();
  if (!out) return false;
  out->format = format;
  out->width = memory.width;
  out->height = memory.height;
  out->data[0] = memory.pixels;
  out->linesize[0] = memory.pitch;
  out->buf[0] = av_buffer_create(memory.pixels, static_cast<size_t>(memory.pitch) * memory.height,
                                 KeepMemory, nullptr, 0);
  bool done = out->buf[0] && sws_frame_start(context_, out, frame) >= 0;
  if (done) {
    done = sws_send_slice(context_, 0, static_cast<unsigned>(frame->height)) >= 0 &&
           sws_receive_slice(context_, static_cast<unsigned>(top),
                             static_cast<unsigned>(bottom - top)) >= 0;
    sws_frame_end(context_);
  }
  av_frame_free(&out);
  return done;
}

void MovieFrameScaler::Hold(const AVFrame* frame, int32_t index, const MovieFrameMemory& memory) {
  Held& held = held_[index];
  if (!held.source) held.source = av_frame_alloc();
  if (!held.source) return;
  av_frame_unref(held.source);
  if (av_frame_ref(held.source, frame) != 0) {
    Forget(index);
    return;
  }
  held.memory = memory;
}

}  // namespace bw::host
