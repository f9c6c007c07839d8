// URL of the game's logo: the PNG rendered from assets-src/logo.svg in the production build.
import url from "virtual:zelku-logo";

export const logoUrl: string = url;
