#include "toolkit/core/ref.h"

namespace kova::toolkit {

void CRefCounted::Release() const {
  if (--ref_count_ == 0) delete this;
}

}  // namespace kova::toolkit
