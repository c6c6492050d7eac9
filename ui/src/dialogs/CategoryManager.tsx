// Loaded on demand the first time it is opened.
import { Filter } from "lucide-react";

import { RegistryManager, type Registry } from "./RegistryManager";

const CATEGORIES: Registry = {
  texts: {
    icon: <Filter className="h-4 w-4 text-white" />,
    title: "Manage Categories",
    subtitle: "Create, edit and delete categories for your prompts",
    createHeading: "Create new category",
    createPlaceholder: "Category name",
    searchPlaceholder: "Search categories...",
    listHeading: "Existing categories",
    none: "No categories found",
    createFirst: "Create your first category above",
    reset: "Reset",
    noColor: "No color",
    emptyName: "Validation Error - Category name cannot be empty",
    duplicate: "Error - Category with this name already exists",
    created: "Category created successfully",
    updated: "Category updated successfully",
    deleted: "Category deleted successfully",
    failedCreate: "Error creating category: ",
    failedRename: "Error updating category: ",
    failedDelete: "Error deleting category: ",
    confirmTitle: "Delete Category",
    noun: "category",
  },
  commands: { create: "create_category", rename: "update_category", remove: "delete_category" },
  names: (s) => s.categories,
  colors: (s) => s.categoryColors,
  uses: (prompt, name) => prompt.category === name,
  reloadNames: (s) => s.loadCategories(),
  setColor: (s, name, id) => s.setCategoryColor(name, id),
  removeColor: (s, name) => s.removeCategoryColor(name),
  moveColor: (s, from, to) => s.renameCategoryColor(from, to),
  gridList: false,
};

export default function CategoryManager({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  return <RegistryManager isOpen={isOpen} onClose={onClose} registry={CATEGORIES} />;
}
