/*
 * Serves byte ranges of an image from memory or from a sliding file window, clamped to the
 * source's size. Cursor builds on these views: it copies each one out at once, because the next
 * call may replace the window behind the pointer.
 */
#include "texture/image/source.h"

#include <algorithm>
#include <cstring>

namespace quillmere::texture::image {

using files::Status;

Status MemorySource::view(std::uint64_t offset, std::size_t count, const Byte*& data,
                          std::size_t& got) {
    const std::uint64_t left = offset < size_ ? size_ - offset : 0;
    got = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    // Clamped as well, so that an offset past the end gives the end pointer with a count of 0.
    data = data_ + std::min<std::uint64_t>(offset, size_);
    return Status::success();
}

Status FileSource::view(std::uint64_t offset, std::size_t count, const Byte*& data,
                        std::size_t& got) {
    const std::uint64_t left = offset < size_ ? size_ - offset : 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    if (offset < windowAt_ || offset + wanted > windowAt_ + window_.size()) {
        constexpr std::size_t kWindow = std::size_t(1) << 20;
        const std::size_t length = std::max(wanted, kWindow);
        // Reading backwards (rows stored the other way round) keeps the
        // bytes before `offset` in the window, reading forwards those after.
        const bool backwards = offset < windowAt_ && !window_.empty();
        // Backwards, the window ends where the request ends: 1000 bytes at 3000000 load from
        // 3001000 - 1048576 = 1952424. Nearer the start than one window it begins at 0, as the
        // unsigned subtraction would wrap.
        windowAt_ = backwards && offset + wanted > length ? offset + wanted - length
                    : backwards                           ? 0
                                                          : offset;
        if (Status s = files::readPart(path_, windowAt_, length, window_); !s) return s;
    }
    const std::size_t from = static_cast<std::size_t>(offset - windowAt_);
    // A window shorter than asked for lowers the count, down to 0, instead of pointing past its
    // bytes.
    got = std::min(wanted, window_.size() - std::min(from, window_.size()));
    data = window_.data() + std::min(from, window_.size());
    return Status::success();
}

bool Cursor::take(Byte* out, std::size_t count) {
    while (count > 0) {
        const Byte* data = nullptr;
        std::size_t got = 0;
        if (Status s = source_.view(at_, count, data, got); !s) {
            status_ = s;
            return false;
        }
        // Without this the loop would never end at the end of the data. The status stays
        // untouched, which tells this from a failed read; bytes already copied stay consumed.
        if (got == 0) return false;
        std::memcpy(out, data, got);
        out += got, count -= got, at_ += got;
    }
    return true;
}

} // namespace quillmere::texture::image
