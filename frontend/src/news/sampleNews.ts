// Built-in articles shown until a real feed has been accepted. They are not translated and not
// subjected to the feed rules; their pictures are compiled into the page.
import zelkuPicture from "../../assets-src/news/sample-zelku.svg?inline";
import communityPicture from "../../assets-src/news/sample-community.svg?inline";
import updatePicture from "../../assets-src/news/sample-update.svg?inline";
import type { NewsArticle } from "./newsFeed";

export const sampleNews: NewsArticle[] = [
  {
    id: "sample-zelku",
    title: "Welcome to the drowned archipelago",
    body:
      "This is a sample article. The launcher shows it because no news from the Myrrow Zelku team has been received yet.\n\n" +
      "Real announcements, patch notes and event news will appear here as soon as the news feed is published.",
    image: zelkuPicture,
  },
  {
    id: "sample-community",
    title: "Lantern keepers, gather round",
    body:
      "This is a sample article about the community. It stands in for the stories, contests and creator spotlights the team will share.\n\n" +
      "Once the news feed is live, community news will replace this placeholder automatically.",
    image: communityPicture,
  },
  {
    id: "sample-update",
    title: "The old engines stir",
    body:
      "This is a sample update note. It marks the place where release notes for new game versions will be posted.\n\n" +
      "When an update is announced, its notes will appear here, and the launcher will offer the new version on its own.",
    image: updatePicture,
  },
];
