/*
 * Fills a category menu and an online count from two requests, and reports the chosen category to
 * a delegate. Both requests run on a global queue and post their answers to the main loop, where
 * the list and the views change. Each entry of catalogList is one table section, and the table
 * methods treat section 0 as the single "all" row without a header. The highlight follows
 * curSelectedItem: a selection change updates it first and then reloads the table.
 */
#include "app/RUXORoomsCatagoryViewController.h"

#include "app/LeftMenuViewController.h"
#include "app/RUXOIconManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "service/HallRequests.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"

namespace {
// The answer object when it came with TagCode 0.
std::optional<service::Json> SuccessfulAnswer(const std::optional<std::string>& text) {
    // No text, text that does not parse and a nonzero tag all end as an empty optional, so callers
    // need a single test.
    if (!text) return std::nullopt;
    auto obj = service::parseJSONObject(*text);
    if (!obj) return std::nullopt;
    auto tag = service::answerTagCode(*obj);
    if (tag != 0) return std::nullopt;
    return obj;
}
}  // namespace

void RUXORoomsCatagoryViewController::getCatalogInfo() {
    // The block keeps the controller alive until it has run.
    auto self = std::static_pointer_cast<RUXORoomsCatagoryViewController>(shared_from_this());
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([self] {
        auto text =
            service::HttpSyncRequest::requestWithPostObject(service::HttpRequestCatalogParam());
        plat::RunLoop::Main().Post([self, text] {
            auto answer = SuccessfulAnswer(text);
            if (!answer) return;
            if (answer->contains("catalogInfo")) self->addCatalogInfo((*answer)["catalogInfo"]);
            // The table may not exist yet. The list is filled all the same, ready for when the
            // table first asks for rows.
            if (self->catalogTableView) self->catalogTableView->reloadData();
        });
    });
}

// Adds sections to those already in catalogList. Groups with a catalogTag keep their order at the
// end, while one without goes to the front wherever it stood: A, untagged, B ends as untagged, A,
// B.
void RUXORoomsCatagoryViewController::addCatalogInfo(const service::Json& catalogInfo) {
    if (!catalogInfo.is_array()) return;
    for (const auto& group : catalogInfo) {
        if (!group.is_object()) continue;
        auto info = std::make_shared<service::CatalogInfo>();
        // catalogArray is optional, so it is given an empty vector before items are pushed into
        // it.
        info->catalogArray.emplace();
        if (group.contains("catalogTag")) {
            service::setJSONObjectValue(group, *info);
            if (group.contains("catalogList") && group["catalogList"].is_array())
                for (const auto& e : group["catalogList"]) {
                    auto item = std::make_shared<service::CatalogItemInfo>();
                    service::setJSONObjectValue(e, *item);
                    info->catalogArray->push_back(item);
                }
            catalogList.push_back(info);
        } else {
            if (group.contains("defaultTag") && group["defaultTag"].is_string())
                info->catalogTag = group["defaultTag"].get<std::string>();
            // The "all" entry is made here rather than read from the answer. Its id 0 is the same
            // value that setDefaultCatalog reports.
            auto all = std::make_shared<service::CatalogItemInfo>();
            all->catalogName = plat::Localized("all");
            all->catalogId = 0;
            info->catalogArray->push_back(all);
            catalogList.insert(catalogList.begin(), info);
        }
    }
}

void RUXORoomsCatagoryViewController::updateOnlineCount() {
    auto self = std::static_pointer_cast<RUXORoomsCatagoryViewController>(shared_from_this());
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([self] {
        auto text =
            service::HttpSyncRequest::requestWithPostObject(service::HttpRequestOnlineCount());
        plat::RunLoop::Main().Post([self, text] {
            auto answer = SuccessfulAnswer(text);
            // A failed answer or one without a count leaves the label as it was, and so does a
            // count that cannot be read as a number.
            if (!answer || !answer->contains("count")) return;
            auto count = service::jsonLongValue((*answer)["count"]);
            if (count && self->onlineCount)
                self->onlineCount->setText(LeftMenuViewController::groupedDigits(*count));
        });
    });
}

void RUXORoomsCatagoryViewController::setDefaultCatalog() {
    // Already on the first row: the delegate is not told again and nothing is redrawn.
    if (curSelectedItem == ui::IndexPath{0, 0}) return;
    curSelectedItem = {0, 0};
    if (delegate) delegate->catagorySelectionChanged(0);
    if (catalogTableView) catalogTableView->reloadData();
}

// Gives null for a section or row out of range or a section without an array, so callers can pass
// index paths unchecked. The item stays owned by catalogList.
const service::CatalogItemInfo* RUXORoomsCatagoryViewController::itemAt(ui::IndexPath ip) const {
    if (ip.section < 0 || ip.section >= int(catalogList.size())) return nullptr;
    const auto& arr = catalogList[ip.section]->catalogArray;
    if (!arr || ip.row < 0 || ip.row >= int(arr->size())) return nullptr;
    return (*arr)[ip.row].get();
}

int RUXORoomsCatagoryViewController::tableViewNumberOfRowsInSection(ui::TableView*, int section) {
    if (section < 0 || section >= int(catalogList.size())) return 0;
    // Section 0 counts as one row without a look at its array.
    if (section == 0) return 1;
    const auto& arr = catalogList[section]->catalogArray;
    return arr ? int(arr->size()) : 0;
}

std::optional<double> RUXORoomsCatagoryViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView* tv, ui::IndexPath ip) {
    // The separator sits at y 50 and is 1 high, so a 51 high row shows it and the last row, at 50,
    // cuts it off. Three rows measure 51, 51 and 50.
    return ip.row == tableViewNumberOfRowsInSection(tv, ip.section) - 1 ? 50 : 51;
}

std::optional<double> RUXORoomsCatagoryViewController::tableViewHeightForHeaderInSection(
    ui::TableView*, int section) {
    // The 28 matches the height of the view built in tableViewViewForHeaderInSection.
    return section == 0 ? 0 : 28;
}

ui::ViewPtr RUXORoomsCatagoryViewController::tableViewViewForHeaderInSection(ui::TableView*,
                                                                             int section) {
    if (section == 0 || section >= int(catalogList.size())) return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, 155, 28});
    header->setBackgroundColor(ui::Color::Clear());
    auto bg = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 155, 28});
    bg->setImage(RUXOIconManager::frameImage("yl-bg-2.png"));
    header->addSubview(bg);
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 0, 85, 28});
    label->setTextColor(ui::Color::White());
    label->setFont(gfx::Font::BoldSystem(16));
    label->setBackgroundColor(ui::Color::Clear());
    label->setText(catalogList[section]->catalogTag.value_or(""));
    header->addSubview(label);
    return header;
}

ui::TableViewCellPtr RUXORoomsCatagoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView* tv, ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("BindCellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1,
                                                   "BindCellIdentifier");
        // The built-in selection look is turned off because the highlight is drawn through the
        // background view and the text colour.
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        // Needed for the last row of a section, where the separator lies just outside the cell and
        // must not show.
        cell->setClipsToBounds(true);
        auto line = std::make_shared<ui::View>(ui::Rect{0, 50, 155, 1});
        line->setBackgroundColor(ui::Color::RGBA(1, 1, 1, 0.5));
        cell->addSubview(line);
        auto bg = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 155, 51});
        bg->setImage(RUXOIconManager::frameImage("yl-bg-pressed.png"));
        cell->backgroundView = bg;
    }
    const auto* item = itemAt(ip);
    if (!item) return cell;
    cell->textLabel()->setText(item->catalogName.value_or(""));
    // Worked out on each call and applied both ways, since a reused cell still has the look of its
    // former row.
    const bool selected = ip == curSelectedItem;
    cell->setSelected(selected);
    if (cell->backgroundView) cell->backgroundView->setHidden(!selected);
    cell->textLabel()->setTextColor(selected ? ui::Color::RGBA8(153, 48, 79)
                                             : ui::Color::DarkGray());
    return cell;
}

void RUXORoomsCatagoryViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                       ui::IndexPath ip) {
    // Tapping the current row again neither notifies the delegate nor reloads.
    if (ip == curSelectedItem) return;
    curSelectedItem = ip;
    if (const auto* item = itemAt(ip)) {
        if (delegate) delegate->catagorySelectionChanged(item->catalogId);
        // Reloading the whole table clears the old row's highlight and draws the new one in a
        // single step.
        tv->reloadData();
    }
}
