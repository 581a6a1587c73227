/*
 * Sizes a node to the director's window and centres its anchor, which is flagged as ignored for
 * positioning.
 */
#include "engine/GxScene.h"

#include "engine/GxDirector.h"

namespace gx {

GxScene::GxScene() {
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(GxPoint(0.5f, 0.5f));
}

GxScene* GxScene::create() {
    return gxCreateAutoreleased<GxScene>();
}

bool GxScene::init() {
    setContentSize(GxDirector::sharedDirector()->getWinSize());
    return true;
}

}  // namespace gx
