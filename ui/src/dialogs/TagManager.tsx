// Loaded on demand the first time it is opened.
import { Tag } from "lucide-react";

import { RegistryManager, type Registry } from "./RegistryManager";

const TAGS: Registry = {
  texts: {
    icon: <Tag className="h-4 w-4 text-white" />,
    title: "Manage Tags",
    subtitle: "Create, edit and delete tags for your prompts",
    createHeading: "Create new tag",
    createPlaceholder: "Tag name",
    searchPlaceholder: "Search tags...",
    listHeading: "Existing tags",
    none: "No tags found",
    createFirst: "Create your first tag above",
    reset: "Сброс",
    noColor: "Нет цвета",
    emptyName: "Validation Error - Tag name cannot be empty",
    duplicate: "Error - Tag with this name already exists",
    created: "Tag created successfully",
    updated: "Tag updated successfully",
    deleted: "Tag deleted successfully",
    failedCreate: "Error creating tag: ",
    failedRename: "Error updating tag: ",
    failedDelete: "Error deleting tag: ",
    confirmTitle: "Delete Tag",
    noun: "tag",
  },
  commands: { create: "create_tag", rename: "update_tag", remove: "delete_tag" },
  names: (s) => s.tags,
  colors: (s) => s.tagColors,
  uses: (prompt, name) => (prompt.tags ?? []).includes(name),
  reloadNames: (s) => s.loadTags(),
  setColor: (s, name, id) => s.setTagColor(name, id),
  removeColor: (s, name) => s.removeTagColor(name),
  moveColor: (s, from, to) => s.renameTagColor(from, to),
  gridList: true,
};

export default function TagManager({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  return <RegistryManager isOpen={isOpen} onClose={onClose} registry={TAGS} />;
}
