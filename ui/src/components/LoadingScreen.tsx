export function LoadingScreen() {
  return (
    <div data-loading-screen className="flex h-screen flex-col items-center justify-center gap-4 text-center">
      <div className="h-12 w-12 animate-spin rounded-full border-4 border-muted border-t-primary" />
      <h2 className="text-lg font-semibold">🔄 Loading Quorvinel v2.0</h2>
      <p className="text-sm text-muted-foreground">Please wait while we set up everything...</p>
    </div>
  );
}
