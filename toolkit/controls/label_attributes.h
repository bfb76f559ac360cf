#pragma once
// The attributes that place and align a control's own text label, shared by the controls that carry one.

#include "toolkit/controls/attributes.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

// Applies an alignment, auto-size or text-x node to the label; false for any other id.
bool ApplyLabelAttribute(CTextElement& label, const AttributeNode& node);

}  // namespace kova::toolkit
