// Decodes an Annex B H.264 file to raw I420 frames (cropped, one after
// another), so a stream can be compared with another decoder's output.
//   h264-decode IN.264 OUT.yuv     ("-" for standard input or output)
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/h264/H264Dec.h"

namespace {

// The input as one read-only span. A regular file is mapped, so its bytes are
// neither copied nor moved while a growing buffer takes them in; other inputs
// (a pipe, standard input) are read whole.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> owned;
};

bool ReadAll(const char* path, Input& in) {
    const bool isStdin = std::strcmp(path, "-") == 0;
    const int fd = isStdin ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            if (!isStdin) close(fd);
            in.data = static_cast<const uint8_t*>(p);
            in.size = size_t(st.st_size);
            return true;
        }
    }
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!isStdin) close(fd);
            return false;
        }
        in.owned.insert(in.owned.end(), buf, buf + n);
    }
    if (!isStdin) close(fd);
    in.data = in.owned.data();
    in.size = in.owned.size();
    return true;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.264 OUT.yuv (- for stdin/stdout)\n", argv[0]);
        return 2;
    }
    Input data;
    if (!ReadAll(argv[1], data)) {
        std::fprintf(stderr, "h264-decode: cannot read %s\n", argv[1]);
        return 1;
    }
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
    size_t pos = 0;
    auto emit = [&](int32_t r) {
        if (r == H264_PICTURE) {
            ++pictures;
            if (!WritePicture(out, desc)) writeFailed = true;
        } else if (r != 0) {
            ++errors;
        }
    };
    // A call without any slice hands the previous picture out again, so the
    // input is fed only while a slice follows.
    const size_t lastSlice = LastSliceOffset(data.data, data.size);
    while (pos <= lastSlice && pos < data.size && !writeFailed) {
        H264DecIO io{};
        io.inBuf = const_cast<uint8_t*>(data.data + pos);  // the decoder only reads it
        io.inSize = uint32_t(data.size - pos > 0x7FFFFFFF ? 0x7FFFFFFF : data.size - pos);
        const int32_t r = H264DecDecode(dec, &io);
        emit(r);
        if (io.inSize == 0 && r != H264_PICTURE) break;
        pos += io.inSize;
    }
    for (;;) {
        H264DecIO io{};
        const int32_t r = H264DecDecode(dec, &io);
        if (r != H264_PICTURE) break;
        emit(r);
    }
    H264DecDestroy(dec);
    if (out != STDOUT_FILENO && close(out) != 0) writeFailed = true;
    std::fprintf(stderr, "%ld pictures, %ld errors\n", pictures, errors);
    return writeFailed ? 1 : 0;
}
