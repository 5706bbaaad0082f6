// Fuzz target: the dialog template reader. The bytes are one template: it is loaded as a page, its items
// read one by one, and its controls created, shown, hidden and destroyed in a host with a placeholder. No
// field may be read past the template's end (the address checker sees a copy of exactly its size), every
// created control is hidden until shown, and destroying leaves the host as it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/dialog_pages.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    DialogTemplateModule module;
    DialogTemplateAdd(&module, "page", std::vector<std::uint8_t>(data, data + size));
    DialogPage page;
    page.module = &module;
    page.templateName = "page";
    if (!DialogPageLoad(&page)) return 0;
    Check(page.firstItem % kTemplateAlign == 0);
    // The items one by one (a bounded number: the count is the template's word).
    const std::vector<std::uint8_t>& bytes = *page.loaded;
    std::size_t at = page.firstItem;
    for (int i = 0; i < page.itemCount && at != 0; ++i) {
        DialogItemRecord item;
        const std::size_t next = DialogItemRead(bytes.data(), bytes.size(), at, &item);
        Check(next == 0 || next > at);
        at = next;
    }
    DialogPageHost host;
    DialogHostAddControl(&host, 1, "static", 10, 10, 100, 100);
    if (DialogPageCreate(&page, &host, 1)) {
        Check(host.controls.size() == static_cast<std::size_t>(page.itemCount) + 1);
        for (std::size_t i = 1; i < host.controls.size(); ++i) Check(!host.controls[i].visible);
        Check(DialogPageShow(&page, 1) == 1);
        Check(DialogPageShow(&page, 0) == 1);
    } else {
        Check(host.controls.size() == 1);
    }
    Check(DialogPageDestroy(&page) == 1);
    Check(host.controls.size() == 1);
    return 0;
}
