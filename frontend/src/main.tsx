import { startPage } from "./app/startPage";

void startPage();
