// The tree view's nodes and the image list.
#include "platform/ui/tree_view.h"

#include <algorithm>

#include "platform/com/error.h"
#include "platform/ui/form.h"
#include "platform/ui/text.h"

namespace ui {

namespace {

// Picks the description by number; any number other than the first three gets the image-list text,
// so only kImageListNotInitialized should reach that branch.
[[noreturn]] void RaiseTree(int32_t number, const char* source) {
    const char* description = number == kIndexOutOfBounds  ? "Index out of bounds"
                              : number == kElementNotFound ? "Element not found"
                              : number == kKeyNotUnique
                                  ? "Key is not unique in collection"
                                  : "ImageList must be initialized before it can be used";
    com::Raise(number, source, description);
}

// A number or a numeric text counts as an index; any other text as a key.
bool IsIndex(const com::Variant& v) {
    switch (v.Type()) {
        case com::VarType::Integer:
        case com::VarType::Long:
        case com::VarType::Double:
            return true;
        default:
            return false;
    }
}

// A Double is truncated toward zero by the cast, so 2.9 reads as index 2 and 0.5 as 0, which the
// callers' range checks then reject.
int32_t IndexOf(const com::Variant& v) {
    switch (v.Type()) {
        case com::VarType::Integer:
            return v.AsInteger();
        case com::VarType::Long:
            return v.AsLong();
        default:
            return static_cast<int32_t>(v.AsDouble());
    }
}

}  // namespace

// ---- ImageList ----

const ListImage& ImageList::Add(int32_t index, const std::string& key, PicturePtr picture) {
    // Valid indexes run from 0 to Count + 1. Index 0 and index Count + 1 both insert at the end:
    // with three images, index 4 gives at = 3.
    if (index < 0 || index > Count() + 1)
        RaiseTree(kIndexOutOfBounds, "ImageList");
    if (!key.empty() && keys_.count(key))
        RaiseTree(kKeyNotUnique, "ImageList");
    // Converts the 1-based index to a vector position; 0 means append.
    size_t at = index == 0 ? images_.size() : static_cast<size_t>(index - 1);
    images_.insert(images_.begin() + static_cast<std::ptrdiff_t>(at),
                   ListImage{0, key, std::move(picture)});
    // An insertion shifts every later image, so all 1-based indexes and key positions are rebuilt
    // rather than patched.
    IndexKeys();
    // The reference points into the vector and holds only until the next Add or RestoreDesign
    // moves the images.
    return images_[at];
}

void ImageList::IndexKeys() {
    keys_.clear();
    for (size_t i = 0; i < images_.size(); ++i) {
        images_[i].Index = static_cast<int32_t>(i + 1);
        if (!images_[i].Key.empty())
            keys_.emplace(images_[i].Key, i);
    }
}

const ListImage& ImageList::Item(const com::Variant& indexOrKey) const {
    if (IsIndex(indexOrKey)) {
        int32_t i = IndexOf(indexOrKey);
        if (i < 1 || i > Count())
            RaiseTree(kIndexOutOfBounds, "ImageList");
        return images_[static_cast<size_t>(i - 1)];
    }
    // A Variant that is neither numeric nor text, Empty among them, counts as a missing element
    // rather than a bad index.
    if (!indexOrKey.IsString())
        RaiseTree(kElementNotFound, "ImageList");
    auto found = keys_.find(indexOrKey.AsString());
    if (found == keys_.end())
        RaiseTree(kElementNotFound, "ImageList");
    return images_[found->second];
}

std::string ImageList::Describe() const {
    return std::to_string(Count()) + " images";
}

// ---- Node ----

std::string Node::FullPath() const {
    // Builds the path from the node up to its root, prefixing each parent: root "A" with child "B"
    // gives "A\B".
    std::string path = Text;
    for (Node* p = parent_; p; p = p->parent_)
        path = p->Text + "\\" + path;
    return path;
}

void Node::SetExpanded(bool expanded) {
    // Setting the current state again returns early, so no Expand or Collapse event fires without
    // a change.
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    tree_->FireNode(expanded ? tree_->Expand : tree_->Collapse, *this);
}

bool Node::Selected() const {
    return tree_->selected_ == this;
}

void Node::SetSelected(bool selected) {
    // Clearing only takes effect when this node is the selected one; unselecting another node
    // leaves the selection alone.
    if (selected) {
        tree_->selected_ = this;
    } else if (tree_->selected_ == this) {
        tree_->selected_ = nullptr;
    }
}

void Node::EnsureVisible() {
    // The parents are gathered from the nearest outward, then opened from the root down, so Expand
    // events fire outermost first.
    std::vector<Node*> parents;
    for (Node* p = parent_; p; p = p->parent_)
        parents.push_back(p);
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        (*it)->SetExpanded(true);
}

// ---- TreeView ----

TreeView::~TreeView() = default;

Node* TreeView::Find(const std::string& key) const {
    // An empty key never matches, so key-less nodes are found only by index and never clash with
    // one another in Add.
    if (key.empty())
        return nullptr;
    auto found = keys_.find(key);
    return found == keys_.end() ? nullptr : found->second;
}

Node& TreeView::Item(const com::Variant& indexOrKey) const {
    if (IsIndex(indexOrKey)) {
        int32_t i = IndexOf(indexOrKey);
        if (i < 1 || i > Count())
            RaiseTree(kIndexOutOfBounds, "TreeView");
        return *nodes_[static_cast<size_t>(i - 1)];
    }
    Node* n = indexOrKey.IsString() ? Find(indexOrKey.AsString()) : nullptr;
    if (!n)
        RaiseTree(kElementNotFound, "TreeView");
    return *n;
}

Node& TreeView::Add(const com::Variant& relative, int16_t relationship, const std::string& key,
                    const std::string& text, const com::Variant& image) {
    // Any relationship outside tvwFirst..tvwChild raises run-time error 5 before anything is
    // looked up.
    if (relationship < tvwFirst || relationship > tvwChild)
        RaiseControlError(5, "TreeView");
    // All checks (key, relative, image) run before the node is created, so a failing Add leaves
    // the tree unchanged.
    if (Find(key))
        RaiseTree(kKeyNotUnique, "TreeView");
    Node* rel = relative.IsEmpty() ? nullptr : &Item(relative);
    if (!image.IsEmpty()) {
        if (!ImageList)
            RaiseTree(kImageListNotInitialized, "TreeView");
        ImageList->Item(image);  // raises 35600 / 35601 for an image the list does not hold
    }
    auto node = std::make_unique<Node>();
    node->tree_ = this;
    node->key_ = key;
    node->Text = text;
    node->image_ = image;
    Node* raw = node.get();

    // Where the node goes: among the relative's children, or beside the relative.
    std::vector<Node*>* siblings = &roots_;
    // Without a relative the node is appended to the top level, whatever the relationship.
    auto at = roots_.end();
    if (rel && relationship == tvwChild) {
        raw->parent_ = rel;
        siblings = &rel->children_;
        at = siblings->end();
    } else if (rel) {
        raw->parent_ = rel->parent_;
        siblings = rel->parent_ ? &rel->parent_->children_ : &roots_;
        auto pos = std::find(siblings->begin(), siblings->end(), rel);
        // With siblings [A, B, C] and relative B, tvwNext inserts at pos + 1 (between B and C) and
        // tvwPrevious at pos (between A and B); tvwFirst and tvwLast ignore where the relative
        // stands.
        at = relationship == tvwFirst  ? siblings->begin()
             : relationship == tvwLast ? siblings->end()
             : relationship == tvwNext ? pos + 1
                                       : pos;
    }
    siblings->insert(at, raw);
    if (!key.empty())
        keys_.emplace(key, raw);
    nodes_.push_back(std::move(node));
    // The new node is last in nodes_, so its 1-based index equals the new count.
    raw->index_ = Count();
    return *raw;
}

void TreeView::Clear() {
    // Clearing selected_ with the nodes keeps it from pointing at freed memory.
    selected_ = nullptr;
    roots_.clear();
    keys_.clear();
    nodes_.clear();
}

void TreeView::Remove(const com::Variant& indexOrKey) {
    Node& node = Item(indexOrKey);
    std::vector<Node*> gone{&node};
    // Breadth-first collection: nodes appended to `gone` are visited by the index loop, so every
    // descendant is reached.
    for (size_t i = 0; i < gone.size(); ++i) {
        for (Node* c : gone[i]->children_)
            gone.push_back(c);
    }
    auto& siblings = node.parent_ ? node.parent_->children_ : roots_;
    // Only the removed subtree's root is unlinked from its siblings; descendants go away with
    // nodes_.
    siblings.erase(std::find(siblings.begin(), siblings.end(), &node));
    if (selected_ && std::find(gone.begin(), gone.end(), selected_) != gone.end())
        selected_ = nullptr;
    for (Node* n : gone) {
        if (!n->key_.empty())
            keys_.erase(n->key_);
    }
    std::erase_if(nodes_, [&](const std::unique_ptr<Node>& n) {
        return std::find(gone.begin(), gone.end(), n.get()) != gone.end();
    });
    // Erasing keeps the adding order, so renumbering closes the gaps: removing node 2 of 4 makes
    // the old 3 and 4 into 2 and 3.
    Renumber();
}

void TreeView::Renumber() {
    for (size_t i = 0; i < nodes_.size(); ++i)
        nodes_[i]->index_ = static_cast<int32_t>(i + 1);
}

void TreeView::SetSelectedItem(Node* node) {
    // A null node is allowed and clears the selection; a node owned by another tree raises error
    // 5.
    if (node && node->tree_ != this)
        RaiseControlError(5, "TreeView");
    selected_ = node;
}

void TreeView::FireNode(const std::function<void(Node&)>& handler, Node& node) {
    if (handler)
        Parent().Fire([&] { handler(node); });
}

void TreeView::UserSelect(const std::string& key) {
    if (Node* node = Find(key))
        ClickNode(*node);
}

void TreeView::ClickNode(Node& node) {
    // A disabled tree, or one inside a disabled container, ignores the click entirely.
    if (!IsEffectivelyEnabled())
        return;
    // Inside the Fire call the order is: open the parents (which may raise Expand), select the
    // node, then NodeClick, then Click.
    Parent().Fire([&] {
        node.EnsureVisible();
        selected_ = &node;
        if (NodeClick)
            NodeClick(node);
        if (Click)
            Click();
    });
}

std::vector<Node*> TreeView::VisibleNodes() const {
    std::vector<Node*> shown;
    // Depth first, children in order: a stack of the nodes still to visit, last one on top.
    std::vector<Node*> pending(roots_.rbegin(), roots_.rend());
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        shown.push_back(n);
        if (n->expanded_)
            pending.insert(pending.end(), n->children_.rbegin(), n->children_.rend());
    }
    return shown;
}

void TreeView::DefaultKeyDown(int16_t keyCode, int16_t) {
    std::vector<Node*> shown = VisibleNodes();
    if (shown.empty())
        return;
    auto at = std::find(shown.begin(), shown.end(), selected_);
    Node* target = nullptr;
    if (at == shown.end()) {
        // Nothing selected (or the selection is hidden in a closed node): the first key
        // selects the first node shown.
        target = shown.front();
    } else if (keyCode == vbKeyUp) {
        target = at == shown.begin() ? nullptr : *(at - 1);
    } else if (keyCode == vbKeyDown) {
        target = at + 1 == shown.end() ? nullptr : *(at + 1);
    } else if (keyCode == vbKeyHome) {
        target = shown.front();
    } else if (keyCode == vbKeyEnd) {
        target = shown.back();
    } else if (keyCode == vbKeyRight) {
        // Right first opens a closed node with children; on an open one it moves to the first
        // child. On a leaf it does nothing.
        if (!selected_->children_.empty() && !selected_->expanded_)
            selected_->SetExpanded(true);
        else if (!selected_->children_.empty())
            target = selected_->children_.front();
    } else if (keyCode == vbKeyLeft) {
        // Left closes an open node; otherwise it moves to the parent, which is null for a
        // top-level node, so nothing happens.
        if (!selected_->children_.empty() && selected_->expanded_)
            selected_->SetExpanded(false);
        else
            target = selected_->parent_;
    } else {
        return;
    }
    // Moving onto the node already selected raises no events again.
    if (target && target != selected_)
        ClickNode(*target);
}

void TreeView::DefaultKeyPress(int16_t keyAscii) {
    if (!selected_)
        return;
    if (keyAscii == vbKeySpace) {
        // Space re-clicks the selected node, raising NodeClick and Click even though the selection
        // stays the same.
        ClickNode(*selected_);
    } else if (keyAscii == vbKeyReturn && !selected_->children_.empty()) {
        selected_->SetExpanded(!selected_->expanded_);
    }
}

void TreeView::OnDblClickByUser() {
    // The tree itself opens or closes the selected node on a double click.
    if (selected_ && !selected_->children_.empty())
        selected_->SetExpanded(!selected_->expanded_);
}

std::string TreeView::Describe() const {
    std::string s = std::to_string(Count()) + " nodes";
    if (selected_)
        s += ", selected \"" + selected_->key_ + "\" \"" + selected_->Text + "\"";
    return s;
}

}  // namespace ui

namespace ui {

void ImageList::SaveDesign() {
    Control::SaveDesign();
    // The images are copied with their pictures, so RestoreDesign brings the designed list back
    // whatever Add or Clear did since.
    design_ = std::make_tuple(ImageWidth, ImageHeight, images_);
}

void ImageList::RestoreDesign() {
    Control::RestoreDesign();
    if (design_)
        std::tie(ImageWidth, ImageHeight, images_) = *design_;
    // The key map is not part of the saved design, so it is rebuilt from the restored images, even
    // when no design was saved.
    IndexKeys();
}

// A tree view is designed empty: it comes back without nodes.
void TreeView::SaveDesign() {
    Control::SaveDesign();
    design_ = std::make_tuple(ImageList);
}

void TreeView::RestoreDesign() {
    Control::RestoreDesign();
    // The nodes are dropped on every restore; only the image list link comes back from the design.
    Clear();
    if (design_)
        std::tie(ImageList) = *design_;
}

}  // namespace ui
