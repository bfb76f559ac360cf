#include "engine/startup/browser_seams.h"

namespace kova::engine {
namespace {
BrowserSeams Seams;
}  // namespace

const BrowserSeams& GetBrowserSeams() { return Seams; }
void SetBrowserSeams(const BrowserSeams& seams) { Seams = seams; }

}  // namespace kova::engine
