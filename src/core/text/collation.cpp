#include "text/collation.h"

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <stdexcept>

#include "text/gbk_codec.h"

namespace qz::text {

struct NameCollator::Impl {
    UCollator* coll = nullptr;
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
}

NameCollator::~NameCollator() {
    ucol_close(impl_->coll);
}

std::string NameCollator::sortKey(std::string_view gbk) const {
    std::u16string s = gbkToUtf16Lossy(gbk);
    const UChar* p = reinterpret_cast<const UChar*>(s.data());
    int32_t len = static_cast<int32_t>(s.size());
    std::string key(s.size() * 4 + 16, '\0');
    int32_t n = ucol_getSortKey(impl_->coll, p, len, reinterpret_cast<uint8_t*>(key.data()),
                                static_cast<int32_t>(key.size()));
    if (n > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(n));
        n = ucol_getSortKey(impl_->coll, p, len, reinterpret_cast<uint8_t*>(key.data()), n);
    }
    key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);  // drop the terminating zero
    return key;
}

int NameCollator::compare(std::string_view a, std::string_view b) const {
    return sortKey(a).compare(sortKey(b));
}

}  // namespace qz::text
