// The prompt editor's state: open or not, the prompt being changed (none for a new one), the form,
// the category's mode and new name, the tag still being typed, and saving.
import { useCallback, useRef, useState } from "react";

import { EMPTY_FORM, type CategoryMode, type EditorForm } from "../components/PromptEditor";
import { withAddedTags } from "../components/TagInput";
import { useStore } from "../lib/store";
import type { CreatePromptRequest, Prompt, UpdatePromptRequest } from "../lib/types";

// The editor's fields for `prompt`: a category the registry lacks is shown as a new one.
export function editorFieldsFor(prompt: Prompt, categories: string[]) {
  const known = Boolean(prompt.category && categories.includes(prompt.category));
  return {
    form: { title: prompt.title, content: prompt.content, category: prompt.category ?? "", tags: prompt.tags ?? [] },
    categoryMode: (known ? "select" : "create") as CategoryMode,
    newCategoryName: prompt.category && !known ? prompt.category : "",
  };
}

// What saving sends: the chosen or new category, and the tags with the one still being typed.
export function saveRequests(form: EditorForm, categoryMode: CategoryMode, newCategoryName: string, pendingTag: string) {
  const category = categoryMode === "create" ? newCategoryName.trim() : form.category;
  const tags = withAddedTags(form.tags, [pendingTag]);
  const update: UpdatePromptRequest = { title: form.title, content: form.content, category: category || null, tags };
  const create: CreatePromptRequest = { title: form.title, content: form.content, ...(category ? { category } : {}), tags };
  return { update, create };
}

export function useEditorState(categories: string[]) {
  const store = useStore.getState;
  const [isEditorOpen, setIsEditorOpen] = useState(false);
  const [editingPrompt, setEditingPrompt] = useState<Prompt | null>(null);
  const [editorForm, setEditorForm] = useState<EditorForm>(EMPTY_FORM);
  // The form as last changed, for the save: a change made just before the save's click (the tag
  // field commits its text as it loses the focus) may not have been drawn yet when the click runs.
  const latestForm = useRef<EditorForm>(EMPTY_FORM);
  const putForm = useCallback((form: EditorForm) => {
    latestForm.current = form;
    setEditorForm(form);
  }, []);
  const [categoryMode, setCategoryMode] = useState<CategoryMode>("select");
  const [newCategoryName, setNewCategoryName] = useState("");
  const [isSaving, setIsSaving] = useState(false);
  const pendingTag = useRef("");
  // The long-content editor's text, read at the save; null while that editor is not shown.
  const contentReader = useRef<(() => string) | null>(null);
  const [contentKey, setContentKey] = useState(0);

  const fillEditor = useCallback(
    (prompt: Prompt) => {
      const fields = editorFieldsFor(prompt, categories);
      setEditingPrompt(prompt);
      putForm(fields.form);
      setCategoryMode(fields.categoryMode);
      setNewCategoryName(fields.newCategoryName);
      setContentKey((k) => k + 1);
    },
    [categories, putForm],
  );

  const resetEditorForm = () => {
    putForm(EMPTY_FORM);
    setCategoryMode(categories.length === 0 ? "create" : "select");
    setNewCategoryName("");
    setEditingPrompt(null);
    pendingTag.current = "";
  };

  // Kept from render to render, so the list it is handed to need not render again.
  const openNewPromptEditor = useCallback(() => {
    setCategoryMode(categories.length === 0 ? "create" : "select");
    setIsEditorOpen(true);
  }, [categories]);

  const openEditPromptEditor = useCallback(
    (prompt: Prompt) => {
      fillEditor(prompt);
      setIsEditorOpen(true);
    },
    [fillEditor],
  );

  const closeEditor = () => {
    setIsEditorOpen(false);
    resetEditorForm();
  };

  const saveEditor = async () => {
    if (isSaving) return;
    const latest = latestForm.current;
    const form = contentReader.current ? { ...latest, content: contentReader.current() } : latest;
    if (!form.title.trim() || !form.content.trim()) {
      store().addToast({ type: "error", title: "Validation Error - Title and content are required" });
      return;
    }
    const requests = saveRequests(form, categoryMode, newCategoryName, pendingTag.current);
    setIsSaving(true);
    try {
      if (editingPrompt) await store().updatePrompt(editingPrompt.id, requests.update);
      else await store().createPrompt(requests.create);
      if (categoryMode === "create" && newCategoryName.trim()) await store().loadCategories();
      resetEditorForm();
      setIsEditorOpen(false);
    } catch {
      // The store has posted its notification; the dialog keeps what was typed.
    } finally {
      setIsSaving(false);
    }
  };

  const restoredVersion = (prompt: Prompt) => {
    fillEditor(prompt);
    void store().loadTags();
    void store().loadCategories();
  };

  return {
    isEditorOpen,
    editingPrompt,
    editorForm,
    changeForm: (change: Partial<EditorForm>) => putForm({ ...latestForm.current, ...change }),
    categoryMode,
    setCategoryMode,
    newCategoryName,
    setNewCategoryName,
    isSaving,
    contentReader,
    contentKey,
    setPendingTag: (text: string) => (pendingTag.current = text),
    openNewPromptEditor,
    openEditPromptEditor,
    closeEditor,
    saveEditor,
    restoredVersion,
  };
}
