// The tree view with its nodes, and the image list that gives the nodes their pictures.
//
// Errors, as the platform's common controls number them: 35600 "Index out of bounds",
// 35601 "Element not found", 35602 "Key is not unique in collection", 35613 "ImageList must be
// initialized before it can be used" (a node with an image in a tree without an image list).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/com/variant.h"
#include "platform/ui/controls.h"

namespace ui {

// The errors of the tree view and the image list (see above).
enum TreeError : int32_t {
    kIndexOutOfBounds = 35600,
    kElementNotFound = 35601,
    kKeyNotUnique = 35602,
    kImageListNotInitialized = 35613,
};

class TreeView;

class ListImage {
  public:
    int32_t Index = 0;  // 1-based
    std::string Key;
    PicturePtr Picture;
};

class ImageList : public Control {
  public:
    ImageList(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "ImageList"; }
    bool HasFont() const override { return false; }
    int32_t ImageWidth = 16, ImageHeight = 16;

    // The ListImages collection.
    // Adds a picture at the end or before the 1-based `index` (0: at the end); 35602 for a
    // key already used, 35600 for an index beyond Count + 1.
    const ListImage& Add(int32_t index, const std::string& key, PicturePtr picture);
    int32_t Count() const { return static_cast<int32_t>(images_.size()); }
    // By 1-based index (a number) or key (a text): 35600 / 35601 when there is none.
    const ListImage& Item(const com::Variant& indexOrKey) const;
    void Clear() {
        images_.clear();
        keys_.clear();
    }
    std::string Describe() const override;

  private:
    void IndexKeys();
    std::vector<ListImage> images_;
    // The images by key, so that a node's image is found without a scan of the list.
    std::unordered_map<std::string, size_t> keys_;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<int32_t, int32_t, std::vector<ListImage>>> design_;
};

enum TreeRelationship : int16_t {
    tvwFirst = 0,
    tvwLast = 1,
    tvwNext = 2,
    tvwPrevious = 3,
    tvwChild = 4,
};

class Node {
  public:
    const std::string& Key() const { return key_; }
    std::string Text;
    // The image as given (a key or a 1-based index; Empty for none).
    const com::Variant& Image() const { return image_; }
    int32_t Index() const { return index_; }  // 1-based, in the order of adding
    Node* Parent() const { return parent_; }
    int32_t Children() const { return static_cast<int32_t>(children_.size()); }
    Node* Child() const { return children_.empty() ? nullptr : children_.front(); }
    const std::vector<Node*>& ChildNodes() const { return children_; }
    // The text of the node and its parents, joined with "\".
    std::string FullPath() const;

    bool Expanded() const { return expanded_; }
    // Expanding or collapsing raises the tree's Expand or Collapse event.
    void SetExpanded(bool expanded);
    bool Selected() const;
    // Selecting a node makes it the tree's SelectedItem (no NodeClick, as in code).
    void SetSelected(bool selected);
    // Opens every parent (raising Expand for each that was closed) so the node can be seen.
    void EnsureVisible();

  private:
    friend class TreeView;
    TreeView* tree_ = nullptr;
    std::string key_;
    com::Variant image_;
    int32_t index_ = 0;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    bool expanded_ = false;
};

class TreeView : public Control {
  public:
    TreeView(Form& form, std::string name) : Control(form, std::move(name)) {}
    ~TreeView() override;
    const char* TypeName() const override { return "TreeView"; }
    bool CanFocus() const override { return true; }

    ui::ImageList* ImageList = nullptr;  // the image list the nodes' images come from

    // The Nodes collection.
    // Adds a node. `relative` is Empty for a top-level node, else the key (text) or 1-based
    // index (number) of an existing node; `relationship` places the new node relative to it.
    // `key` may be empty (a node without key); `image` is Empty, an image list key or index.
    Node& Add(const com::Variant& relative, int16_t relationship, const std::string& key,
              const std::string& text, const com::Variant& image = com::Variant());
    Node& Add(const std::string& key, const std::string& text,
              const com::Variant& image = com::Variant()) {
        return Add(com::Variant(), tvwLast, key, text, image);
    }
    int32_t Count() const { return static_cast<int32_t>(nodes_.size()); }
    // By 1-based index (a number) or key (a text): 35600 / 35601 when there is none.
    Node& Item(const com::Variant& indexOrKey) const;
    // The node with that key, or null.
    Node* Find(const std::string& key) const;
    void Clear();
    // Removes a node with everything below it.
    void Remove(const com::Variant& indexOrKey);
    // The top-level nodes in order.
    const std::vector<Node*>& Roots() const { return roots_; }

    Node* SelectedItem() const { return selected_; }
    void SetSelectedItem(Node* node);

    std::function<void(Node&)> NodeClick, Expand, Collapse;

    // The nodes a person sees, top to bottom: the top-level nodes and, below an open node,
    // its children.
    std::vector<Node*> VisibleNodes() const;

    // What the user does: select a node by its key (NodeClick, then Click).
    void UserSelect(const std::string& key);
    // The same for a node of this tree found another way (by its text: it may have no key).
    void UserSelect(Node& node) { ClickNode(node); }
    std::string Describe() const override;

  protected:
    void OnDblClickByUser() override;
    // The keys of a tree control: Up, Down, Home and End move the selection among the nodes
    // shown; Right opens the selected node or moves to its first child, Left closes it or
    // moves to its parent; Space clicks the selected node; Enter (when no default button takes
    // it) opens or closes it. A move raises the events a click on the node would.
    void DefaultKeyDown(int16_t keyCode, int16_t shift) override;
    void DefaultKeyPress(int16_t keyAscii) override;

  private:
    friend class Node;
    void Renumber();
    // Selects the node as a click on it does: opens its parents, then NodeClick and Click.
    void ClickNode(Node& node);
    void FireNode(const std::function<void(Node&)>& handler, Node& node);
    std::vector<std::unique_ptr<Node>> nodes_;  // in order of adding
    // The nodes by key: adding a node under its parent's key stays as quick in a tree of
    // 100,000 nodes as in one of ten.
    std::unordered_map<std::string, Node*> keys_;
    std::vector<Node*> roots_;
    Node* selected_ = nullptr;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<ui::ImageList*>> design_;
};

}  // namespace ui
