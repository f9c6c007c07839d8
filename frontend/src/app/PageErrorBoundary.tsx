import { Component, type ErrorInfo, type ReactNode } from "react";
import { PageFailure } from "../components/PageFailure";

interface PageErrorBoundaryProps {
  systemLanguages: readonly string[];
  children: ReactNode;
}

interface PageErrorBoundaryState {
  failed: boolean;
}

/**
 * A failure while drawing the page must not leave an empty, undecorated window that cannot even be
 * closed: it is replaced by a page that keeps the window buttons and offers the support view.
 */
export class PageErrorBoundary extends Component<PageErrorBoundaryProps, PageErrorBoundaryState> {
  state: PageErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): PageErrorBoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("The page failed while drawing.", error, info.componentStack);
  }

  render(): ReactNode {
    if (this.state.failed) return <PageFailure systemLanguages={this.props.systemLanguages} />;
    return this.props.children;
  }
}
