// Decodes an Annex B H.264 file to raw I420 frames (cropped, one after
// another), so a stream can be compared with another decoder's output.
//   h264-decode IN.264 OUT.yuv     ("-" for standard input or output)
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/h264/H264Dec.h"

namespace {

// The input through a bounded window, as a player receives a stream: the
// process holds a few megabytes of it, whatever the file's size.
class Reader {
  public:
    explicit Reader(int fd) : fd_(fd), buf_(kWindow) {}

    // Tops the window up once less than half of it is left (always when
    // `force`); false on a read error.
    bool Fill(bool force) {
        if (eof_ || (!force && end_ - begin_ >= buf_.size() / 2)) return true;
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < buf_.size()) {
            const ssize_t n = read(fd_, buf_.data() + end_, buf_.size() - end_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                eof_ = true;
                break;
            }
            end_ += size_t(n);
        }
        return true;
    }
    // For an access unit larger than half the window.
    void Grow() { buf_.resize(buf_.size() * 2); }
    const uint8_t* Data() const { return buf_.data() + begin_; }
    size_t Size() const { return end_ - begin_; }
    void Consume(size_t n) { begin_ += n; }
    bool Eof() const { return eof_; }

  private:
    static constexpr size_t kWindow = size_t(1) << 20;
    int fd_;
    std::vector<uint8_t> buf_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// Writes all of iov, going on after short writes.
bool WriteAll(int fd, std::vector<iovec>& iov) {
    size_t first = 0;
    while (first < iov.size()) {
        const int count = int(std::min<size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = writev(fd, iov.data() + first, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        while (first < iov.size() && size_t(n) >= iov[first].iov_len)
            n -= ssize_t(iov[first++].iov_len);
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + n;
            iov[first].iov_len -= size_t(n);
        }
    }
    return true;
}

// The picture's lines straight from the decoder's planes, one gathered write.
bool WritePicture(int fd, const H264FrameDesc* d) {
    std::vector<iovec> iov;
    iov.reserve(size_t(d->height) * 2);
    auto add = [&](const uint8_t* p, int pitch, int w, int h) {
        for (int y = 0; y < h; ++y) iov.push_back({const_cast<uint8_t*>(p + y * pitch), size_t(w)});
    };
    add(d->planeY, d->pitchY, d->width, d->height);
    add(d->planeU, d->pitchUV, d->width / 2, d->height / 2);
    add(d->planeV, d->pitchUV, d->width / 2, d->height / 2);
    return WriteAll(fd, iov);
}

// Offset of the start code of the last slice unit (types 1 and 5), or 0.
// Searched from the end: the last unit is nearly always a slice.
size_t LastSliceOffset(const uint8_t* d, size_t size) {
    for (size_t i = size < 4 ? 0 : size - 3; i-- > 0;) {
        // A start code's 00 00 01 cannot overlap another, so the first from
        // the end that is followed by a slice header is the last slice's.
        if (d[i + 2] == 1 && d[i + 1] == 0 && d[i] == 0) {
            const int type = d[i + 3] & 31;
            if (type == 1 || type == 5) return i;
        }
    }
    return 0;
}

// Offset (above 0) of the start code, with its leading zero byte, of the last
// unit in d that opens an access unit: a parameter set, delimiter or SEI, or
// a slice starting at macroblock 0 (whose first payload bit is then 1), which
// the decoder takes as a new picture too. 0 when there is none.
size_t LastAccessUnitStart(const uint8_t* d, size_t size) {
    for (size_t i = size < 5 ? 0 : size - 4; i-- > 1;) {
        if (d[i + 2] != 1 || d[i + 1] != 0 || d[i] != 0) continue;
        const int type = d[i + 3] & 31;
        const bool opens = type == 6 || type == 7 || type == 8 || type == 9 ||
                           ((type == 1 || type == 5) && (d[i + 4] & 0x80));
        if (opens) return d[i - 1] == 0 ? i - 1 : i;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.264 OUT.yuv (- for stdin/stdout)\n", argv[0]);
        return 2;
    }
    const bool fromStdin = std::strcmp(argv[1], "-") == 0;
    const int inFd = fromStdin ? STDIN_FILENO : open(argv[1], O_RDONLY | O_CLOEXEC);
    if (inFd < 0) {
        std::fprintf(stderr, "h264-decode: cannot read %s\n", argv[1]);
        return 1;
    }
    Reader in(inFd);
    const int out = std::strcmp(argv[2], "-") == 0
                        ? STDOUT_FILENO
                        : open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "h264-decode: cannot write %s\n", argv[2]);
        return 1;
    }
    H264DecContext* dec = H264DecCreate();
    if (!dec) return 1;
    H264FrameDesc* desc = nullptr;
    H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
    long pictures = 0;
    long errors = 0;
    bool writeFailed = false;
    auto emit = [&](int32_t r) {
        if (r == H264_PICTURE) {
            ++pictures;
            if (!WritePicture(out, desc)) writeFailed = true;
        } else if (r != 0) {
            ++errors;
        }
    };
    // Until the end of the input the decoder is handed whole access units
    // only. A call without any slice hands the previous picture out again, so
    // at the end the input is fed only while a slice follows.
    bool readFailed = false;
    bool atEnd = false;
    size_t lastSlice = 0;
    while (!writeFailed) {
        if (!in.Fill(false)) {
            readFailed = true;
            break;
        }
        size_t feed;
        if (in.Eof()) {
            if (!atEnd) {
                lastSlice = LastSliceOffset(in.Data(), in.Size());
                atEnd = true;
            }
            if (in.Size() == 0) break;
            feed = in.Size();
        } else {
            feed = LastAccessUnitStart(in.Data(), in.Size());
            if (feed == 0) {
                in.Grow();
                if (!in.Fill(true)) {
                    readFailed = true;
                    break;
                }
                continue;
            }
        }
        H264DecIO io{};
        io.inBuf = const_cast<uint8_t*>(in.Data());  // the decoder only reads it
        io.inSize = uint32_t(feed > 0x7FFFFFFF ? 0x7FFFFFFF : feed);
        const int32_t r = H264DecDecode(dec, &io);
        emit(r);
        if (io.inSize == 0 && r != H264_PICTURE) break;
        in.Consume(io.inSize);
        if (atEnd) {
            if (io.inSize > lastSlice) break;
            lastSlice -= io.inSize;
        }
    }
    for (;;) {
        H264DecIO io{};
        const int32_t r = H264DecDecode(dec, &io);
        if (r != H264_PICTURE) break;
        emit(r);
    }
    H264DecDestroy(dec);
    if (out != STDOUT_FILENO && close(out) != 0) writeFailed = true;
    if (!fromStdin) close(inFd);
    if (readFailed) std::fprintf(stderr, "h264-decode: cannot read %s\n", argv[1]);
    std::fprintf(stderr, "%ld pictures, %ld errors\n", pictures, errors);
    return writeFailed || readFailed ? 1 : 0;
}
