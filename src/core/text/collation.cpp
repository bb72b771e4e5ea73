#include "text/collation.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <stdexcept>

namespace qz::text {

struct NameCollator::Impl {
    UCollator* coll = nullptr;
    UConverter* gbk = nullptr;  // own converter: names are decoded once per key
};

NameCollator::NameCollator() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->coll = ucol_open("zh", &status);
    if (U_FAILURE(status)) throw std::runtime_error("no collator for zh");
    // Secondary strength: case is a tertiary difference, so it is ignored.
    ucol_setStrength(impl_->coll, UCOL_SECONDARY);
    // Latin letters before Chinese, as the desktop's own comparison orders them.
    const int32_t latinFirst[] = {USCRIPT_LATIN};
    ucol_setReorderCodes(impl_->coll, latinFirst, 1, &status);
    impl_->gbk = ucnv_open("windows-936-2000", &status);
    if (U_FAILURE(status)) throw std::runtime_error("no GBK converter");
}

NameCollator::~NameCollator() {
    ucol_close(impl_->coll);
    ucnv_close(impl_->gbk);
}

std::string NameCollator::sortKey(std::string_view gbk) const {
    // Names are short: decode into a stack buffer, falling back to the heap.
    UChar stack[512];
    std::u16string heap;
    UChar* wide = stack;
    int32_t cap = 512;
    if (gbk.size() >= 512) {
        heap.resize(gbk.size() + 1);
        wide = reinterpret_cast<UChar*>(heap.data());
        cap = static_cast<int32_t>(heap.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t len =
        ucnv_toUChars(impl_->gbk, wide, cap, gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status)) len = 0;
    uint8_t keyStack[1024];
    int32_t n = ucol_getSortKey(impl_->coll, wide, len, keyStack, sizeof keyStack);
    if (n <= static_cast<int32_t>(sizeof keyStack))
        return std::string(reinterpret_cast<const char*>(keyStack), n > 0 ? n - 1 : 0);
    std::string key(static_cast<std::size_t>(n), '\0');
    ucol_getSortKey(impl_->coll, wide, len, reinterpret_cast<uint8_t*>(key.data()), n);
    key.resize(static_cast<std::size_t>(n - 1));  // drop the terminating zero
    return key;
}

int NameCollator::compare(std::string_view a, std::string_view b) const {
    return sortKey(a).compare(sortKey(b));
}

}  // namespace qz::text
