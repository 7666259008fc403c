// The words of exported documents, one record per document language. They
// are chosen by the language a document is written in, not by the language
// of the interface. Placeholders are single-braced ({number}); the counted
// entries hold one text per plural category of their language.
import type { PluralForms } from "../../wording/phraseBook";

export type DocumentWordsRecord = {
  beforeYouStart: string;
  youreDone: string;
  madeWith: string;
  preparedBy: string;
  page: string;
  output: string;
  outputLines: PluralForms;
  shortened: string;
  copy: string;
  copied: string;
  contents: string;
  firstSteps: string;
  untitledSection: string;
  step: string;
  steps: string;
  documentControl: string;
  control: {
    title: string;
    owner: string;
    preparedBy: string;
    created: string;
    updated: string;
    reviewBy: string;
    exported: string;
    notSet: string;
    history: string;
    date: string;
    by: string;
    note: string;
    steps: string;
    noVersions: string;
  };
  dateBy: string;
  stepCount: PluralForms;
  minutes: string;
  untitledGuide: string;
  screenshotFor: string;
  callouts: { note: string; tip: string; warning: string; important: string };
  codeLabels: { cmd: string; excel: string };
  player: {
    play: string;
    pause: string;
    speed: string;
    reduceMotion: string;
    allSteps: string;
    backToPlayer: string;
    fullScreen: string;
    thumbnails: string;
    back: string;
    next: string;
    start: string;
    startAgain: string;
    goToStep: string;
    percentDone: string;
    stepCard: string;
    announce: string;
    language: string;
  };
};
